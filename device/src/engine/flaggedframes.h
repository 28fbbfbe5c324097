// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

#include <deque>
#include <functional>

/// Frames a read brought with samples flagged in the drive's C2 error pointers, to read again
/// while there is time: runs of adjacent frames, each at most one read long, each read again at
/// most MaxTries times (a drive's own retries have given up on it already, and a flag that stays
/// that long is there for good). A value object with no thread of its own.
class FlaggedFrames
{
public:
    static constexpr int MaxTries = 3;

    struct Run
    {
        int frame = 0;
        int count = 0;
        int tries = 0;
    };

    /// Notes the frames from `frame` that `errors` (CdDrive::C2BytesPerFrame a frame) flags.
    void note(int frame, QByteArrayView errors);
    bool isEmpty() const { return m_runs.empty(); }
    /// The run to read again next; only when not empty.
    const Run &next() const { return m_runs.front(); }
    /// Whether a run waiting touches frames [first, end).
    bool touches(int first, int end) const;
    /// The run from `frame` was read again, and `flagged`: a frame of it is flagged still. It is
    /// dropped once mended, or tried MaxTries times.
    void tried(int frame, bool flagged);
    /// Drops the runs that `late` says there is no time left for; whether it dropped any.
    bool dropLate(const std::function<bool(int frame)> &late);
    void clear() { m_runs.clear(); }

private:
    std::deque<Run> m_runs;
};
