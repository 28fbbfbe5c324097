// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toc.h"

#include <QList>
#include <QString>

/// How far before an enhanced CD's data track MusicBrainz puts the end of its audio: the audio
/// session's lead-out and the data session's lead-in and pregap (2:32, in frames).
inline constexpr int DataSessionGap = 11400;

/// The MusicBrainz disc ID of a disc: computed over its audio tracks only (a data track before
/// them is left out, one after them ends the audio DataSessionGap before its start). Empty for
/// a TOC without audio or one no disc can have (track numbers out of order or over 99, starts
/// not rising, a lead-out before the last start).
QString musicBrainzDiscId(const Toc &toc);

/// Whether `id` has the form of a disc ID: 28 characters of the letters, digits and `._-`.
/// Such an ID is safe to use as a file name.
bool isDiscId(const QString &id);

/// The audio tracks' lengths in frames, in the TOC's order, as the disc ID sees them: the last
/// audio track before a data track ends DataSessionGap before that track's start.
QList<int> audioTrackLengths(const Toc &toc);
