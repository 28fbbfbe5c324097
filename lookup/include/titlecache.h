// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "disctitles.h"

#include <QString>

#include <optional>

/// The answers of earlier lookups, one small JSON file per disc ID in a folder: the disc's
/// titles, or a mark that the server knew none. A file that cannot be read as such counts as
/// absent, so the next answer replaces it. The folder is `spindeck` in the user's cache folder,
/// reached without following a link (CacheFolder).
class TitleCache
{
public:
    /// A cache in `<root>/spindeck`, created on the first write.
    explicit TitleCache(const QString &root = defaultRoot());

    /// The user's cache folder: `$XDG_CACHE_HOME` (QStandardPaths::GenericCacheLocation), the
    /// root of every cache of the lookup.
    static QString defaultRoot();

    QString directory() const { return m_root + QStringLiteral("/spindeck"); }
    /// The file that holds `discId`'s entry; empty for a string that is no disc ID.
    QString filePath(const QString &discId) const;

    /// The titles kept for `discId`: empty titles for a disc the server knew nothing of;
    /// std::nullopt when nothing (readable) is kept.
    std::optional<DiscTitles> read(const QString &discId) const;

    /// Keeps `titles` for `discId`, empty titles as the mark that the server knew none; replaces
    /// the file atomically. Returns false (and logs why) when it cannot.
    bool write(const QString &discId, const DiscTitles &titles) const;

private:
    QString m_root;
};
