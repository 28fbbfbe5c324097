// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

/// CD timing: a frame (sector) holds 1/75 s of 44.1 kHz 16-bit stereo sound.
inline constexpr int FramesPerSecond = 75;
inline constexpr int BytesPerFrame = 2352;
inline constexpr int SampleRate = 44100;
/// Frames between the end of a session's audio and the first track of the next session (the
/// session's lead-out, the next lead-in and pregap): none of them can be read.
inline constexpr int SessionGapFrames = 11400;

/// One entry of a disc's table of contents. Frames count from the start of the disc's
/// program area (logical sector 0).
struct TocTrack
{
    int number = 0; ///< 1..99, as the disc numbers it
    int start = 0; ///< first frame of the track proper (index 1, after any pregap)
    bool audio = true;
    bool preEmphasis = false; ///< mastered with pre-emphasis: played through de-emphasis
    int session = 1; ///< an enhanced CD's data track is in session 2
    bool operator==(const TocTrack &) const = default;
};

/// What a disc holds. A track runs from its start to the next track's start (so the next
/// track's pregap belongs to it), the last one to the lead-out.
struct Toc
{
    QList<TocTrack> tracks;
    int leadOut = 0; ///< the first frame after the last track: the disc's length

    bool isEmpty() const { return tracks.isEmpty(); }
    int trackCount() const { return int(tracks.size()); }
    bool operator==(const Toc &) const = default;
};
