#pragma once

#include "disctitles.h"

#include <QByteArray>
#include <QString>

#include <optional>

/// The largest entry read; 99 tracks of two full-length texts in UTF-8 fit several times over.
inline constexpr qint64 MaxTitlesEntrySize = qint64(512) * 1024;

/// One disc's titles as a small JSON object, the form the cache keeps and the lookup program
/// prints: the disc ID, and the titles, or a mark that the server knew none (empty titles).
QByteArray titlesEntry(const QString &discId, const DiscTitles &titles);

/// The titles an entry holds for `discId`: empty titles for the not-found mark; std::nullopt for
/// anything else (not such an entry, another disc's, larger than MaxTitlesEntrySize). Every text
/// goes through cleanTitleText.
std::optional<DiscTitles> titlesFromEntry(const QByteArray &entry, const QString &discId);
