// SPDX-License-Identifier: GPL-3.0-or-later
#include "silentaudiooutput.h"

#include "toc.h"

#include <algorithm>

namespace {
// How often the engine is asked for more: well within the buffer below.
constexpr int TickMs = 40;
constexpr qint64 BytesPerSecond = qint64(SampleRate) * 4;
// About what a sound server buffers, so that the player behaves the same with or without one.
constexpr qint64 BufferBytes = BytesPerSecond / 8 / 4 * 4;

constexpr qint64 bytesForNs(qint64 ns)
{
    // Dividing first keeps the product within 64 bits in long play. The result is cut to whole
    // 4-byte frames: at 44,100 Hz, 1 ms gives 176 bytes.
    return ns / 1000 * BytesPerSecond / 1000000 / 4 * 4;
}
constexpr qint64 nsForBytes(qint64 bytes)
{
    return bytes * 1000000 / BytesPerSecond * 1000;
}
} // namespace

SilentAudioOutput::SilentAudioOutput()
{
    m_tick.setInterval(TickMs);
    m_tick.callOnTimeout([this] { wakeUp(); });
}

bool SilentAudioOutput::start()
{
    m_tick.start();
    m_clock.start();
    m_playedNs = 0;
    m_written = 0;
    m_suspended = false;
    return true;
}

void SilentAudioOutput::advance() const
{
    if (!m_clock.isValid())
        return;
    const qint64 passed = m_clock.nsecsElapsed();
    // Restarted even while suspended, so that paused time is dropped.
    m_clock.restart();
    if (m_suspended)
        return;
    // Capped at the end of what was written: time spent with an empty queue must not count against
    // later sound.
    m_playedNs = std::min(m_playedNs + passed, nsForBytes(m_written));
}

qint64 SilentAudioOutput::write(const char *, qint64 size)
{
    const qint64 taken = std::min(size, room());
    m_written += taken;
    return taken;
}

qint64 SilentAudioOutput::room() const
{
    return m_suspended || !m_clock.isValid() ? 0 : BufferBytes - queuedBytes();
}

qint64 SilentAudioOutput::queuedBytes() const
{
    advance();
    // Both conversions round down, so bytes alone could leave a remainder queued for good: 4 bytes
    // last 22000 ns, which convert back to 0 bytes.
    if (m_playedNs >= nsForBytes(m_written))
        return 0;
    return m_written - std::min(m_written, bytesForNs(m_playedNs));
}

void SilentAudioOutput::suspend()
{
    advance();
    m_suspended = true;
}

bool SilentAudioOutput::resume()
{
    // Must come before the flag is cleared, or the pause would count as played.
    advance();
    m_suspended = false;
    return true;
}

void SilentAudioOutput::stop()
{
    m_tick.stop();
    // Makes room() 0, so write() takes nothing until start().
    m_clock.invalidate();
    m_playedNs = 0;
    m_written = 0;
}
