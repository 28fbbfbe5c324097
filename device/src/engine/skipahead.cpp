// SPDX-License-Identifier: GPL-3.0-or-later
#include "skipahead.h"

#include "toc.h"

#include <QtGlobal>

#include <algorithm>

namespace {
/// The frames that last `ms`, rounded up.
int framesIn(int ms)
{
    return int((qint64(ms) * FramesPerSecond + 999) / 1000);
}
} // namespace

void SkipAhead::readOn(int frames, bool read, int ms)
{
    m_readFrames = frames;
    if (read || qint64(ms) * FramesPerSecond <= qint64(frames) * 1000) {
        // Read, or failed in less time than the sound it would bring: reading on keeps up.
        m_step = 0;
        m_due = false;
        return;
    }
    if (m_step == 0)
        m_step = 2 * frames;
    m_due = true;
}

int SkipAhead::jump(const Room &room) const
{
    if (!m_due)
        return 0;
    // While the buffer outlasts the next failed read with time to spare, reading on loses
    // nothing: a short scratch then costs its own frames, not the ones jumped past it.
    if (room.bufferedFrames >= framesIn(room.failedReadMs + ReserveMs))
        return 0;
    // Enough silence to play while the next read fails: it is read in the same stretch.
    const int cover
        = std::min(framesIn(room.failedReadMs + MarginMs) - room.bufferedFrames, MaxJumpFrames);
    int frames = std::max(m_step, cover);
    // Silence beyond what the buffer holds gains nothing unless the sound needs it.
    frames = std::min(frames, std::max(cover, room.freeFrames - m_readFrames));
    return std::clamp(frames, 0, room.aheadFrames);
}

void SkipAhead::jumped()
{
    m_due = false;
    m_step = std::min(2 * m_step, MaxJumpFrames);
}

int SkipAhead::readFrames(int frames, int nextTrackFrames) const
{
    return m_step > 0 && nextTrackFrames > 0 ? std::min(frames, nextTrackFrames) : frames;
}
