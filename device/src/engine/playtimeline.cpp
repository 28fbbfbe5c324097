// SPDX-License-Identifier: GPL-3.0-or-later
#include "playtimeline.h"

#include "toc.h"

#include <algorithm>

void PlayTimeline::start(int frame)
{
    m_runs = {{0, frame}};
    m_written = 0;
    m_audioEnd = -1;
}

void PlayTimeline::clear()
{
    m_runs.clear();
    m_written = 0;
    m_audioEnd = -1;
}

void PlayTimeline::jumpTo(int frame)
{
    if (m_runs.isEmpty())
        return start(frame);
    if (frame == nextFrame())
        return;
    if (m_runs.last().offset == m_written)
        m_runs.last().frame = frame; // nothing of the old run was written
    else
        m_runs.append({m_written, frame});
}

void PlayTimeline::wrote(qint64 bytes)
{
    m_written += bytes;
}

void PlayTimeline::endAudio()
{
    if (m_audioEnd < 0)
        m_audioEnd = m_written;
}

int PlayTimeline::nextFrame() const
{
    if (m_runs.isEmpty())
        return 0;
    const qint64 audio = audioEnded() ? m_audioEnd : m_written;
    return m_runs.last().frame + int((audio - m_runs.last().offset) / BytesPerFrame);
}

int PlayTimeline::frameAt(qint64 heard) const
{
    if (m_runs.isEmpty())
        return 0;
    heard = std::clamp<qint64>(heard, 0, m_written);
    if (audioEnded())
        heard = std::min(heard, m_audioEnd); // what follows is padding
    auto run = std::find_if(
        m_runs.crbegin(), m_runs.crend(), [heard](const Run &r) { return r.offset <= heard; });
    if (run == m_runs.crend())
        run = std::prev(m_runs.crend());
    return run->frame + int((heard - run->offset) / BytesPerFrame);
}

int PlayTimeline::framesAhead(qint64 heard) const
{
    if (m_runs.isEmpty())
        return 0;
    heard = std::clamp<qint64>(heard, 0, m_written);
    qint64 end = audioEnded() ? m_audioEnd : m_written;
    for (const Run &run : m_runs) {
        if (run.offset > heard)
            end = std::min(end, run.offset);
    }
    // The last frame that can be heard is the one holding the last byte: never the first frame
    // of a skipped data track or the frame after the audio.
    return end > heard ? std::max(0, frameAt(end - 1) - frameAt(heard)) : 0;
}
