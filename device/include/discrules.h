// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toc.h"

#include <cstdint>

// How a CD player moves over a disc, as pure functions of its table of contents and a position
// (a frame from the start of the disc). They assume a non-empty table of contents.

/// Index into toc.tracks of the track that holds `frame`; frames before the first track belong
/// to it, frames at or past the lead-out to the last one.
int trackIndexAt(const Toc &toc, int frame);

/// `frame` as TMSF: the track's number and the time since that track's start.
std::uint32_t tmsfAt(const Toc &toc, int frame);

/// Index into toc.tracks of the track the listener is in at `frame`, a frame reached by playing
/// (heard, or where the audio ran out): as trackIndexAt(), but the first frame of a data track
/// that follows audio, where the audio runs out, is the end of that audio track.
int heardTrackIndexAt(const Toc &toc, int frame);

/// `frame`, reached by playing, as TMSF: the track heardTrackIndexAt() gives and the time since
/// its start. The end of the audio before a data track is that audio track at its full length.
std::uint32_t heardTmsfAt(const Toc &toc, int frame);

/// Where "next" goes: the start of the following track, or of the last track when already there.
/// Data tracks are passed over as if absent: from the last audio track it stays there.
int nextTarget(const Toc &toc, int frame);

/// Where "previous" goes: the start of the current track, or of the track before it when the
/// position lies within the first second of a track other than the first. Data tracks are passed
/// over as if absent: from the first audio track it stays there.
int previousTarget(const Toc &toc, int frame);

/// The first frame of the disc: the start of its first track.
int discStart(const Toc &toc);

/// Where playback from `frame` really starts: from the end of the disc (the lead-out) it starts
/// over at the disc's start, and a data track is skipped to the next audio track. Returns -1
/// when no audio lies ahead.
int playStart(const Toc &toc, int frame);

/// The first frame after the run of audio that holds `frame`: the next data track's start (a
/// session gap before it when it opens a later session, as on an enhanced CD), or the lead-out.
int audioEnd(const Toc &toc, int frame);
