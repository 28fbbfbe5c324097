// SPDX-License-Identifier: GPL-3.0-or-later
#include "accurateripchecksum.h"

#include <algorithm>

AccurateRipChecksum::AccurateRipChecksum(const AccurateRipWindow &window, int offset)
    : m_window(window)
    , m_offset(offset)
{ }

void AccurateRipChecksum::add(qint64 position, QByteArrayView bytes)
{
    // The part of the window within these samples, summed in locals: the bytes may alias the
    // members, so a loop over addSample() would store them at every sample.
    const qint64 samples = bytes.size() / 4;
    const qint64 from = std::max<qint64>(0, m_window.first + m_offset - position);
    const qint64 to = std::min<qint64>(samples, m_window.last + m_offset - position + 1);
    if (m_window.isEmpty() || from >= to)
        return;
    const char *data = bytes.data();
    const qint64 weightBase = position - m_offset + 1;
    quint32 low = m_low;
    quint32 high = m_high;
    for (qint64 i = from; i < to; ++i) {
        const quint64 product = quint64(weightBase + i) * qFromLittleEndian<quint32>(data + 4 * i);
        low += quint32(product);
        high += quint32(product >> 32);
    }
    m_low = low;
    m_high = high;
    m_added += to - from;
}
