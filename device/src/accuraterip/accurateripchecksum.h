// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accurateriptrack.h"

#include <QByteArrayView>
#include <QtEndian>
#include <QtGlobal>

/// The AccurateRip v1 and v2 checksums of one track read at one effective offset, summed as the
/// samples arrive.
///
/// Positions count samples from the track's start in the TOC, as the drive gave them (negative
/// before it). Read at offset K, the track's sample j is the one at position j + K, and it is
/// weighted j + 1: v1 sums the weighted samples, v2 the low and the high halves of each 64-bit
/// product, both modulo 2^32. Samples outside the window are ignored, so a reader can hand in
/// everything it read around the track.
///
/// A value object with no thread of its own: use it from one thread at a time.
class AccurateRipChecksum
{
public:
    explicit AccurateRipChecksum(const AccurateRipWindow &window, int offset = 0);

    /// Adds the whole samples of `bytes` (16-bit little-endian stereo), the first of them at
    /// `position`; a trailing partial sample is ignored. Each position is added once.
    void add(qint64 position, QByteArrayView bytes);

    /// Adds one sample: `sample` is the pair as its little-endian word.
    void addSample(qint64 position, quint32 sample)
    {
        const qint64 index = position - m_offset;
        if (index < m_window.first || index > m_window.last)
            return;
        const quint64 product = quint64(index + 1) * sample;
        m_low += quint32(product);
        m_high += quint32(product >> 32);
        ++m_added;
    }

    int offset() const { return m_offset; }
    quint32 v1() const { return m_low; }
    quint32 v2() const { return m_low + m_high; }
    /// Whether every sample of the window has been added.
    bool isComplete() const { return !m_window.isEmpty() && m_added == windowSize(); }

private:
    qint64 windowSize() const { return m_window.last - m_window.first + 1; }

    AccurateRipWindow m_window;
    int m_offset = 0;
    quint32 m_low = 0;
    quint32 m_high = 0;
    qint64 m_added = 0;
};

/// The little-endian word of the sample at byte `at` of `bytes`.
inline quint32 accurateRipSample(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}
