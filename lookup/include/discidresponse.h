// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "disctitles.h"
#include "toc.h"

#include <QByteArray>
#include <QString>

/// The largest answer read; a larger one is refused unread.
inline constexpr qsizetype MaxResponseSize = qsizetype(2) * 1024 * 1024;

/// How far a release's track length may be from the disc's for the release to match the disc.
inline constexpr int TrackLengthToleranceMs = 5000;

/// Reads MusicBrainz's answer to `/ws/2/discid/<discId>?inc=artists+recordings&fmt=json`.
///
/// Of the releases that have a medium with `discId`, those whose medium has as many tracks as
/// the disc has audio tracks, each within TrackLengthToleranceMs of the disc's, are the
/// candidates (all of them when none is). chooseRelease() picks one for a user in `territory`.
/// Its medium's tracks are given the TOC's audio track numbers in order; the titles carry the
/// release's ID and the medium's position as the disc number. Every text goes through
/// cleanTitleText; values of the wrong type count as missing.
///
/// Returns empty titles when no release holds the disc. On an answer that cannot be read
/// (not JSON, not an object, no list of releases, over MaxResponseSize) returns empty titles and
/// sets `*error`; `*error` is cleared otherwise.
DiscTitles parseDiscIdResponse(const QByteArray &json, const QString &discId, const Toc &toc,
    QString *error, const QString &territory = {});
