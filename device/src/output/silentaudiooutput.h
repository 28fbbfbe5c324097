// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "audiooutput.h"

#include <QTimer>

#include <QElapsedTimer>

/// An output that plays nothing but takes sound at the rate a real one would, so that a player
/// without a sound server still moves through the disc in real time.
class SilentAudioOutput : public AudioOutput
{
public:
    SilentAudioOutput();
    bool start() override;
    qint64 write(const char *data, qint64 size) override;
    qint64 queuedBytes() const override;
    void suspend() override;
    bool resume() override;
    void stop() override;
    bool failed() const override { return false; }
    QString errorString() const override { return {}; }

private:
    /// Moves the "heard" point on by the time passed since the last look; a queue that runs dry
    /// waits for more, as a real output does.
    void advance() const;
    /// How much write() takes now.
    qint64 room() const;

    mutable QElapsedTimer m_clock;
    mutable qint64 m_playedNs = 0;
    qint64 m_written = 0;
    bool m_suspended = false;
    // Asks the engine for more sound as a server's write requests would.
    QTimer m_tick;
};
