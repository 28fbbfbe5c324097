// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// A test signal whose every frame tells which one it is, as mkdisc's count tracks carry it: the
// left channel holds the low 16 bits of the frame's number, the right one a marker (never
// silent) and the next 14 bits. A recording of it shows to the sample what was heard twice or
// never.

/// The left sample of frame `frame` of the test signal.
inline qint16 countLeft(qint64 frame)
{
    return qint16(quint16(frame & 0xffff));
}

/// The right sample of frame `frame` of the test signal.
inline qint16 countRight(qint64 frame)
{
    return qint16(0x4000 | ((frame >> 16) & 0x3fff));
}

/// The frame's number, or -1 for anything but the test signal.
inline qint64 countedFrame(qint16 left, qint16 right)
{
    if ((right & 0xc000) != 0x4000)
        return -1;
    return (qint64(right & 0x3fff) << 16) | quint16(left);
}

/// A stretch of a recording that is the test signal, frame after frame.
struct CountedRun
{
    qint64 at = 0; ///< the recording's frame where it begins
    qint64 first = 0; ///< the test signal's frame it begins with
    qint64 frames = 0;
    qint64 end() const { return first + frames; }
};

/// A recording (16-bit stereo) split into runs of the test signal and silence.
struct CountedRecording
{
    QList<CountedRun> runs;
    qint64 foreignFrames = 0; ///< neither silence nor the test signal in order
};

/// Splits `pcm` into runs of the test signal and silence; anything else counts as foreign, as
/// does a frame that does not follow the one before it without a silence between.
inline CountedRecording analyseCounted(const QByteArray &pcm)
{
    CountedRecording result;
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qint64 frames = pcm.size() / 4;
    bool inRun = false;
    for (qint64 i = 0; i < frames; ++i) {
        const qint16 left = samples[2 * i];
        const qint16 right = samples[2 * i + 1];
        if (left == 0 && right == 0) {
            inRun = false;
            continue;
        }
        const qint64 number = countedFrame(left, right);
        if (inRun && number == result.runs.last().end()) {
            ++result.runs.last().frames;
        } else if (!inRun && number >= 0) {
            result.runs.append({i, number, 1});
            inRun = true;
        } else {
            ++result.foreignFrames;
            inRun = false;
        }
    }
    return result;
}
