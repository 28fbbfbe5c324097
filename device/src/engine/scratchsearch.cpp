// SPDX-License-Identifier: GPL-3.0-or-later
#include "scratchsearch.h"

#include <algorithm>

ScratchSearch::ScratchSearch(int first, int end)
    : m_first(first)
    , m_end(end)
    , m_low(first)
    , m_high(end)
    , m_badFirst(end)
    , m_badEnd(end)
{ }

void ScratchSearch::extendTo(int end)
{
    if (m_started || end <= m_end)
        return;
    *this = ScratchSearch(m_first, end);
}

ScratchSearch::Probe ScratchSearch::next() const
{
    if (m_low >= m_high)
        return {};
    if (!m_startKnown) {
        // Out from the good frames before the stretch, a read twice as long each time: a
        // scratch often begins right where a read began, and a failed read may cost a second.
        // Once one fails, the first bad frame lies in it: halves of it.
        const int middle
            = m_galloping ? m_low + std::min(m_step, m_high - m_low) : (m_low + m_high + 1) / 2;
        return {m_low, std::min(middle, m_low + MaxProbeFrames) - m_low};
    }
    // The same from the good frames after it, back towards the run's end.
    const int middle
        = m_galloping ? m_high - std::min(m_step, m_high - m_low) : (m_low + m_high) / 2;
    const int from = std::max(middle, m_high - MaxProbeFrames);
    return {from, m_high - from};
}

void ScratchSearch::probed(bool read)
{
    const Probe probe = next();
    if (probe.count == 0)
        return;
    m_started = true;
    m_step *= 2;
    m_galloping = m_galloping && read;
    if (!m_startKnown) {
        if (read)
            m_low = probe.frame + probe.count;
        else
            m_high = probe.frame + probe.count - 1;
        if (m_low < m_high)
            return;
        if (m_low >= m_end) {
            m_badFirst = m_badEnd = m_end; // nothing was bad after all
            return;
        }
        startFound();
        return;
    }
    if (read)
        m_high = probe.frame;
    else
        m_low = probe.frame + 1;
    m_badEnd = m_high;
}

void ScratchSearch::startFound()
{
    m_badFirst = m_low;
    m_startKnown = true;
    m_galloping = true;
    m_step = 1;
    m_low = m_badFirst + 1;
    m_high = m_end;
    m_badEnd = m_high;
}

void ScratchSearch::giveUpStart()
{
    if (m_startKnown)
        return;
    m_started = true;
    if (m_low >= m_end) {
        m_badFirst = m_badEnd = m_end;
        return;
    }
    startFound();
}
