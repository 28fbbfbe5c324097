// SPDX-License-Identifier: GPL-3.0-or-later
#include "pressingchecksums.h"

#include <QtEndian>

namespace {
// Cuts the disc's sound at the track starts, reads each piece as 32-bit little-endian words and
// adds up every word times its position, wrapping at 32 bits.
constexpr qint64 BytesPerSample = 4;
constexpr qint64 SkippedSamples = qint64(5) * 588;
} // namespace

QList<quint32> pressingChecksums(const EmulatedDisc &disc)
{
    QList<quint32> checksums;
    const QList<EmulatedDisc::Track> &tracks = disc.tracks();
    for (qsizetype index = 0; index < tracks.size(); ++index) {
        const int start = tracks.at(index).start;
        const int end = index + 1 < tracks.size() ? tracks.at(index + 1).start : disc.audioEnd();
        const QByteArray sound = disc.frames(start, end - start);
        const qint64 samples = sound.size() / BytesPerSample;
        quint32 v1 = 0;
        for (qint64 weight = 1; weight <= samples; ++weight) {
            // Skipped samples still use up their weights: 5 * 588 is 2940, so the first track's
            // sum starts at weight 2940, not at 1.
            if ((index == 0 && weight < SkippedSamples)
                || (index + 1 == tracks.size() && weight > samples - SkippedSamples))
                continue;
            v1 += quint32(weight)
                * qFromLittleEndian<quint32>(sound.constData() + (weight - 1) * BytesPerSample);
        }
        checksums.append(v1);
    }
    return checksums;
}
