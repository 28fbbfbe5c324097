// SPDX-License-Identifier: GPL-3.0-or-later
#include "accurateriptrack.h"

#include "discrules.h"

#include <algorithm>

AccurateRipWindow AccurateRipTrack::window() const
{
    return accurateRipWindow(qint64(frames) * SamplesPerFrame, first, last);
}

AccurateRipWindow accurateRipWindow(qint64 samples, bool firstTrack, bool lastTrack)
{
    AccurateRipWindow window;
    window.samples = std::max<qint64>(samples, 0);
    // Weights count from 1, and the first track's sum starts at weight 5 x 588: one sample less
    // is skipped at the start than at the end.
    window.first = firstTrack ? AccurateRipMaxOffset : 0;
    window.last = window.samples - 1 - (lastTrack ? AccurateRipSkippedFrames * SamplesPerFrame : 0);
    return window;
}

QList<AccurateRipTrack> accurateRipTracks(const Toc &toc)
{
    QList<AccurateRipTrack> tracks;
    for (qsizetype index = 0; index < toc.tracks.size(); ++index) {
        const TocTrack &track = toc.tracks.at(index);
        if (!track.audio)
            continue;
        const int next
            = index + 1 < toc.tracks.size() ? toc.tracks.at(index + 1).start : toc.leadOut;
        const int end = std::min(next, audioEnd(toc, track.start));
        tracks.append({track.number, int(index), track.start, std::max(end - track.start, 0),
            tracks.isEmpty(), false});
    }
    if (!tracks.isEmpty())
        tracks.last().last = true;
    return tracks;
}
