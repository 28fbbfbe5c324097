// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accurateripresult.h"
#include "disctitles.h"
#include "toc.h"

#include <QMap>
#include <QVariantMap>

/// The MPRIS 2 metadata of the track at `trackIndex` (an index into toc.tracks):
/// `mpris:trackid` (/org/mpris/MediaPlayer2/spindeck/track/N), `mpris:length` (microseconds, to
/// the next track's start or the lead-out), `xesam:trackNumber`, `xesam:title` (the track's title,
/// else "Track N"), and from `titles` when known `xesam:album`, `xesam:artist` (the track's
/// performer, else the disc's), `xesam:albumArtist` (the disc's performer), `xesam:discNumber`
/// and `mpris:artUrl` (a file:// URL of the cover file), every title cleaned (cleanTitleText()),
/// and `xesam:comment`, the track's line from `accurateRip` (accurateRipText() of its result, by
/// track number) once the track has been played whole. N is the track's number as the disc
/// numbers it. No disc, or an index off the disc: only `mpris:trackid`, MPRIS's NoTrack path.
QVariantMap mprisMetadata(const Toc &toc, int trackIndex, const DiscTitles &titles,
    const QMap<int, AccurateRipResult> &accurateRip);
