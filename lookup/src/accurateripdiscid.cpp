// SPDX-License-Identifier: GPL-3.0-or-later
#include "accurateripdiscid.h"

#include <algorithm>

namespace {
// The freedb ID counts seconds from the lead-in, two seconds before logical sector 0.
constexpr int LeadIn = 2 * FramesPerSecond;
// Longer than any disc; keeps a hostile TOC's numbers far from overflow.
constexpr int MaxFrames = 100 * 60 * FramesPerSecond;
constexpr int MaxTrackNumber = 99;

// Both ID functions lean on this check. It ensures there is a first track, that numbers run on
// without a gap (the first may be above 1), that starts rise strictly and that the lead-out lies
// past the last start.
bool plausible(const Toc &toc)
{
    if (toc.tracks.isEmpty() || toc.trackCount() > MaxTrackNumber)
        return false;
    // One below the lowest start allowed: a first track at 0 passes, a negative start does not.
    int previousStart = -1;
    int expectedNumber = toc.tracks.first().number;
    for (const TocTrack &track : toc.tracks) {
        if (track.number != expectedNumber++ || track.number < 1 || track.number > MaxTrackNumber
            || track.start <= previousStart || track.start > MaxFrames)
            return false;
        previousStart = track.start;
    }
    return toc.leadOut > previousStart && toc.leadOut <= MaxFrames;
}

int digitSum(int number)
{
    int sum = 0;
    for (; number > 0; number /= 10)
        sum += number % 10;
    return sum;
}

// Padded to eight digits, which no 32-bit value exceeds, so accurateRipUrl() can pick digits by
// position.
QString hex8(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}
} // namespace

AccurateRipDiscId accurateRipDiscId(const Toc &toc)
{
    if (!plausible(toc))
        return {};
    AccurateRipDiscId id;
    for (const TocTrack &track : toc.tracks) {
        if (!track.audio)
            continue;
        // Counts audio tracks only, so the weight used below is a track's place among them, not
        // its number on the disc.
        ++id.audioTracks;
        id.id1 += quint32(track.start);
        // A start of 0 weighs as 1 here but adds 0 to id1. Audio tracks at 0 and 15000 with the
        // lead-out at 30000 give id1 = 45000 and id2 = 1 + 30000 + 90000 = 120001.
        id.id2 += quint32(std::max(track.start, 1)) * quint32(id.audioTracks);
    }
    if (id.audioTracks == 0)
        return {};
    id.id1 += quint32(toc.leadOut);
    id.id2 += quint32(toc.leadOut) * quint32(id.audioTracks + 1);
    id.freeDb = freeDbDiscId(toc);
    return id;
}

quint32 freeDbDiscId(const Toc &toc)
{
    if (!plausible(toc))
        return 0;
    int sum = 0;
    for (const TocTrack &track : toc.tracks)
        sum += digitSum((track.start + LeadIn) / FramesPerSecond);
    // Both ends are cut to whole seconds before the subtraction. At 75 frames a second, a start of
    // 74 and a lead-out of 150 give 4 - 2 = 2, where cutting the difference would give 1.
    const int seconds = (toc.leadOut + LeadIn) / FramesPerSecond
        - (toc.tracks.first().start + LeadIn) / FramesPerSecond;
    // Data tracks count here too. A digit sum of 20, 200 seconds and 3 tracks give 0x1400c803.
    return quint32(sum % 255) << 24 | quint32(seconds & 0xffff) << 8 | quint32(toc.trackCount());
}

QString accurateRipFileName(const AccurateRipDiscId &id)
{
    if (!id.isValid())
        return {};
    return QStringLiteral("dBAR-%1-%2-%3-%4.bin")
        .arg(id.audioTracks, 3, 10, QLatin1Char('0'))
        .arg(hex8(id.id1), hex8(id.id2), hex8(id.freeDb));
}

QUrl accurateRipUrl(const QUrl &server, const AccurateRipDiscId &id)
{
    if (!id.isValid() || !server.isValid())
        return {};
    // The folders are the last three digits of id1, last one first: 0012af3c lies under c/3/f.
    const QString digits = hex8(id.id1);
    QString path = server.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path += QStringLiteral("/accuraterip/%1/%2/%3/%4")
                .arg(digits.at(7))
                .arg(digits.at(6))
                .arg(digits.at(5))
                .arg(accurateRipFileName(id));
    QUrl url = server;
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}
