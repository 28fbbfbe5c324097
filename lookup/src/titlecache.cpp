// SPDX-License-Identifier: GPL-3.0-or-later
#include "titlecache.h"

#include "cachefolder.h"
#include "lookuplog.h"
#include "musicbrainzdiscid.h"
#include "ownfile.h"
#include "titlesentry.h"

#include <QStandardPaths>

namespace {
const QString Below = QStringLiteral("spindeck");

QString fileName(const QString &discId)
{
    return discId + QStringLiteral(".json");
}
} // namespace

TitleCache::TitleCache(const QString &root)
    : m_root(root)
{ }

QString TitleCache::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

// The ID check comes before the ID becomes part of a path: the characters it lets through include
// no slash, so the name cannot lead out of the folder. An empty path tells read() that the ID was
// refused.
QString TitleCache::filePath(const QString &discId) const
{
    if (!isDiscId(discId))
        return {};
    return directory() + u'/' + fileName(discId);
}

// No value means the cache cannot answer. A value with empty titles is an answer too: the disc was
// asked about before and nothing was found.
std::optional<DiscTitles> TitleCache::read(const QString &discId) const
{
    const QString path = filePath(discId);
    if (path.isEmpty())
        return std::nullopt;
    const OwnFile file = CacheFolder(m_root, Below).read(fileName(discId), MaxTitlesEntrySize);
    switch (file.status) {
    case OwnFile::Read:
        break;
    // An ordinary miss, so nothing is logged.
    case OwnFile::Absent:
        return std::nullopt;
    case OwnFile::NotRegular:
        // Something planted in an entry's place: taken away (the link itself, never what it
        // points to), so the next answer is written as a file of our own.
        if (CacheFolder(m_root, Below).remove(fileName(discId)))
            qCWarning(lcLookup) << "removed" << path << "from the cache: not a regular file";
        else
            qCWarning(lcLookup) << "ignoring" << path << "in the cache: not a regular file";
        return std::nullopt;
    case OwnFile::TooLarge:
    case OwnFile::Failed:
        qCDebug(lcLookup) << "ignoring unreadable cache entry" << path;
        return std::nullopt;
    }
    // The ID is passed along so that an entry stored under the wrong disc's name is refused.
    std::optional<DiscTitles> titles = titlesFromEntry(file.content, discId);
    if (!titles)
        qCDebug(lcLookup) << "ignoring unreadable cache entry" << path;
    return titles;
}

// The && keeps an ID that fails the check from ever becoming a file name. Empty titles are written
// as well, to remember that nothing was found.
bool TitleCache::write(const QString &discId, const DiscTitles &titles) const
{
    return isDiscId(discId)
        && CacheFolder(m_root, Below).write(fileName(discId), titlesEntry(discId, titles));
}
