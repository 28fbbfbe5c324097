#include "titlecache.h"

#include "lookuplog.h"
#include "musicbrainzdiscid.h"
#include "ownfile.h"
#include "titlesentry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

TitleCache::TitleCache(const QString &directory)
    : m_directory(directory)
{ }

QString TitleCache::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/spindeck");
}

QString TitleCache::filePath(const QString &discId) const
{
    if (!isDiscId(discId))
        return {};
    return m_directory + u'/' + discId + QStringLiteral(".json");
}

std::optional<DiscTitles> TitleCache::read(const QString &discId) const
{
    const QString path = filePath(discId);
    if (path.isEmpty())
        return std::nullopt;
    const OwnFile file = readOwnFile(path, MaxTitlesEntrySize);
    switch (file.status) {
    case OwnFile::Read:
        break;
    case OwnFile::Absent:
        return std::nullopt;
    case OwnFile::NotRegular:
        // Something planted in an entry's place: taken away (the link itself, never what it
        // points to), so the next answer is written as a file of our own.
        if (::unlink(QFile::encodeName(path).constData()) == 0)
            qCWarning(lcLookup) << "removed" << path << "from the cache: not a regular file";
        else
            qCWarning(lcLookup) << "ignoring" << path << "in the cache: not a regular file";
        return std::nullopt;
    case OwnFile::TooLarge:
    case OwnFile::Failed:
        qCDebug(lcLookup) << "ignoring unreadable cache entry" << path;
        return std::nullopt;
    }
    std::optional<DiscTitles> titles = titlesFromEntry(file.content, discId);
    if (!titles)
        qCDebug(lcLookup) << "ignoring unreadable cache entry" << path;
    return titles;
}

bool TitleCache::write(const QString &discId, const DiscTitles &titles) const
{
    const QString path = filePath(discId);
    return writeOwnFileIn(m_directory, path, titlesEntry(discId, titles));
}
