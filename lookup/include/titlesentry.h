// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "disctitles.h"

#include <QByteArray>
#include <QString>

#include <optional>

/// The largest entry read; 99 tracks of two full-length texts in UTF-8 fit several times over.
inline constexpr qint64 MaxTitlesEntrySize = qint64(512) * 1024;

/// The highest disc number kept; a box set has far fewer discs.
inline constexpr int MaxDiscNumber = 999;

/// Whether `id` has the form of a MusicBrainz ID (a UUID in lower case, 36 characters). Such an
/// ID is safe to use as a file name.
bool isReleaseId(const QString &id);

/// One disc's titles as a small JSON object, the form the cache keeps and the lookup program
/// prints: the disc ID, and the titles (with the release's ID and the disc number when known),
/// or a mark that the server knew none (empty titles). The cover file is not part of it: the
/// player finds the cover by the release's ID.
QByteArray titlesEntry(const QString &discId, const DiscTitles &titles);

/// The titles an entry holds for `discId`: empty titles for the not-found mark; std::nullopt for
/// anything else (not such an entry, another disc's, larger than MaxTitlesEntrySize). Every text
/// goes through cleanTitleText; a release ID or disc number out of form is left out.
std::optional<DiscTitles> titlesFromEntry(const QByteArray &entry, const QString &discId);
