// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toc.h"

#include <QList>
#include <QMap>
#include <QtGlobal>

// How AccurateRip sees a disc's audio tracks, shared by the lookup (which fetches the disc's
// entry) and the player (which sums what it plays). A sample here is one stereo pair: the
// checksums take it as a 32-bit little-endian word.

inline constexpr int SamplesPerFrame = 588;
/// The first audio track leaves out its first samples and the last one its last: the drives
/// that submitted the checksums could not all read that far into the lead-in or lead-out.
inline constexpr int AccurateRipSkippedFrames = 5;
/// The largest effective offset (drive plus pressing) searched either way. The skipped samples
/// are why no offset in this range ever needs a sample before the disc's first or after its
/// last.
inline constexpr int AccurateRipMaxOffset = AccurateRipSkippedFrames * SamplesPerFrame - 1;
/// The frame of a track whose checksum alone each entry also holds, to find the offset by.
inline constexpr int AccurateRipGuideFrame = 450;

/// What one response of the disc's entry holds for one track.
struct AccurateRipEntry
{
    int confidence = 0; ///< how many submissions agree; 0 marks an empty slot
    quint32 checksum = 0; ///< the track's v1 or v2 checksum (the entry does not say which)
    quint32 frame450 = 0; ///< the v1 checksum of the guide frame alone, weighted 1 to 588
    bool operator==(const AccurateRipEntry &) const = default;
};

/// What the database holds for one disc: each audio track's entries (one per response), by
/// track number. `known` false: the database has no entry for the disc.
struct AccurateRipDiscEntries
{
    bool known = false;
    QMap<int, QList<AccurateRipEntry>> tracks;
    bool operator==(const AccurateRipDiscEntries &) const = default;
};

/// The samples of a track that its checksums cover, numbered from 0 at the track's start.
struct AccurateRipWindow
{
    qint64 samples = 0; ///< the track's length
    qint64 first = 0;
    qint64 last = -1; ///< inclusive; before `first` for a track too short to have a checksum

    bool isEmpty() const { return last < first; }
    bool operator==(const AccurateRipWindow &) const = default;
};

/// One audio track as AccurateRip counts it.
struct AccurateRipTrack
{
    int number = 0; ///< the disc's track number
    /// Where its entry sits in each response: its place among all the disc's tracks, data tracks
    /// included. A mixed-mode disc's first slot is its data track's, and its last audio track
    /// has no slot within the response's track count.
    int slot = 0;
    int startFrame = 0;
    int frames = 0; ///< to the next track, or to the end of its session's audio
    bool first = false; ///< the disc's first audio track
    bool last = false; ///< the disc's last audio track

    AccurateRipWindow window() const;
    bool operator==(const AccurateRipTrack &) const = default;
};

/// The window of a track `samples` long: the first audio track skips its first
/// AccurateRipMaxOffset samples, the last its last AccurateRipSkippedFrames frames.
AccurateRipWindow accurateRipWindow(qint64 samples, bool firstTrack, bool lastTrack);

/// The disc's audio tracks in order; none for a TOC without audio.
QList<AccurateRipTrack> accurateRipTracks(const Toc &toc);
