// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toc.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

/// The three numbers an AccurateRip entry is filed under, and how many audio tracks it holds.
///
/// Enhanced and mixed-mode discs are counted as the rippers that fill the database count them:
/// the two AccurateRip IDs sum the audio tracks only, numbered from 1 in their order, and end at
/// the disc's real lead-out (after an enhanced disc's data session); the freedb ID counts every
/// track, data tracks too, and the same lead-out.
struct AccurateRipDiscId
{
    int audioTracks = 0;
    quint32 id1 = 0;
    quint32 id2 = 0;
    quint32 freeDb = 0;

    bool isValid() const { return audioTracks > 0; }
    bool operator==(const AccurateRipDiscId &) const = default;
};

/// The disc's IDs; invalid for a TOC without audio or one no disc can have (track numbers not
/// rising by one or over 99, starts not rising or negative, a lead-out before the last start).
AccurateRipDiscId accurateRipDiscId(const Toc &toc);

/// The freedb (CDDB) disc ID over every track of the TOC: the digit sums of the tracks' start
/// seconds (counted from the lead-in), the playing time in seconds, and the track count.
quint32 freeDbDiscId(const Toc &toc);

/// The entry's file name: `dBAR-<audio tracks, 3 digits>-<id1>-<id2>-<freedb>.bin`, the IDs as
/// eight lower-case hex digits. Empty for an invalid ID.
QString accurateRipFileName(const AccurateRipDiscId &id);

/// Where `server` keeps the entry: `<server>/accuraterip/<a>/<b>/<c>/<file name>`, with a, b
/// and c the last, second last and third last hex digits of id1. Empty for an invalid ID.
QUrl accurateRipUrl(const QUrl &server, const AccurateRipDiscId &id);
