// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "titlecache.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

/// How long the archive's word that a release has no cover holds before it is asked again.
inline constexpr int NoCoverAskAgainDays = 7;

/// The front covers of the releases looked up, one folder beside the titles: `<release>.png`,
/// the picture as the lookup program wrote it, and `<release>.none`, a mark that the archive had
/// none when it was asked (the mark's time is when). Only regular files count; files are
/// replaced atomically and never written through a link, nor is the folder reached through one
/// (CacheFolder).
class CoverCache
{
public:
    /// A cache in `<root>/spindeck/covers`, created on the first write.
    explicit CoverCache(const QString &root = TitleCache::defaultRoot());

    QString directory() const { return m_root + QStringLiteral("/spindeck/covers"); }
    /// Where `release`'s cover is kept; empty for a string that is no release ID.
    QString filePath(const QString &release) const;

    /// The file of `release`'s cover when one is kept; empty otherwise.
    QString cover(const QString &release) const;
    /// Whether to ask the archive for `release`'s cover at `now`: none is kept, and no mark younger
    /// than NoCoverAskAgainDays says there is none.
    bool wanted(
        const QString &release, const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

    /// Keeps `picture` as `release`'s cover. Returns false (and logs why) when it cannot.
    bool store(const QString &release, const QByteArray &picture) const;
    /// Marks that the archive has no cover for `release` now.
    bool markNone(const QString &release) const;

private:
    QString m_root;
};
