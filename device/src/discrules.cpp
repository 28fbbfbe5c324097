// SPDX-License-Identifier: GPL-3.0-or-later
#include "discrules.h"

#include "tmsf.h"

#include <algorithm>

int trackIndexAt(const Toc &toc, int frame)
{
    // The first track whose start lies beyond the frame ends the search; the one before holds it.
    const auto after = std::upper_bound(toc.tracks.cbegin(), toc.tracks.cend(), frame,
        [](int f, const TocTrack &t) { return f < t.start; });
    return std::max(0, int(after - toc.tracks.cbegin()) - 1);
}

namespace {
std::uint32_t tmsfIn(const Toc &toc, int index, int frame)
{
    const TocTrack &track = toc.tracks.at(index);
    const int offset = std::max(0, std::min(frame, toc.leadOut) - track.start);
    const int seconds = offset / FramesPerSecond;
    return makeTmsf(track.number, seconds / 60, seconds % 60, offset % FramesPerSecond);
}
} // namespace

std::uint32_t tmsfAt(const Toc &toc, int frame)
{
    return tmsfIn(toc, trackIndexAt(toc, frame), frame);
}

int heardTrackIndexAt(const Toc &toc, int frame)
{
    const int index = trackIndexAt(toc, frame);
    const TocTrack &track = toc.tracks.at(index);
    const bool audioRunsOut
        = index > 0 && frame == track.start && !track.audio && toc.tracks.at(index - 1).audio;
    return audioRunsOut ? index - 1 : index;
}

std::uint32_t heardTmsfAt(const Toc &toc, int frame)
{
    return tmsfIn(toc, heardTrackIndexAt(toc, frame), frame);
}

namespace {
/// The start of the track at `index` when it is audio; else of the nearest audio track from it
/// going `step` (+1, -1), else going the other way, so that the ends of the disc's audio act as
/// the disc's own ends do. A disc without audio keeps `index`.
int audioStartFrom(const Toc &toc, int index, int step)
{
    for (int i = index; i >= 0 && i < toc.trackCount(); i += step) {
        if (toc.tracks.at(i).audio)
            return toc.tracks.at(i).start;
    }
    for (int i = index - step; i >= 0 && i < toc.trackCount(); i -= step) {
        if (toc.tracks.at(i).audio)
            return toc.tracks.at(i).start;
    }
    return toc.tracks.at(index).start;
}
} // namespace

int nextTarget(const Toc &toc, int frame)
{
    const int index = std::min(trackIndexAt(toc, frame) + 1, toc.trackCount() - 1);
    return audioStartFrom(toc, index, 1);
}

int previousTarget(const Toc &toc, int frame)
{
    const int index = trackIndexAt(toc, frame);
    const int start = toc.tracks.at(index).start;
    const bool inFirstSecond = frame - start < FramesPerSecond;
    return audioStartFrom(toc, index > 0 && inFirstSecond ? index - 1 : index, -1);
}

int discStart(const Toc &toc)
{
    return toc.tracks.first().start;
}

int playStart(const Toc &toc, int frame)
{
    if (frame >= toc.leadOut)
        frame = discStart(toc);
    frame = std::max(frame, discStart(toc));
    for (int index = trackIndexAt(toc, frame); index < toc.trackCount(); ++index) {
        const TocTrack &track = toc.tracks.at(index);
        const int from = std::max(frame, track.start);
        // Past the end of a session's audio (in the gap before the next session) is no audio.
        if (track.audio && from < audioEnd(toc, from))
            return from;
    }
    return -1;
}

int audioEnd(const Toc &toc, int frame)
{
    for (int index = trackIndexAt(toc, frame) + 1; index < toc.trackCount(); ++index) {
        const TocTrack &track = toc.tracks.at(index);
        if (track.audio)
            continue;
        const bool laterSession = track.session > toc.tracks.at(index - 1).session;
        return laterSession ? track.start - SessionGapFrames : track.start;
    }
    return toc.leadOut;
}
