#include "covercache.h"

#include "lookuplog.h"
#include "ownfile.h"
#include "titlecache.h"
#include "titlesentry.h"

#include <QDir>
#include <QFile>

#include <optional>

CoverCache::CoverCache(const QString &directory)
    : m_directory(directory)
{ }

QString CoverCache::defaultDirectory()
{
    return TitleCache::defaultDirectory() + QStringLiteral("/covers");
}

QString CoverCache::filePath(const QString &release) const
{
    return isReleaseId(release) ? m_directory + u'/' + release + QStringLiteral(".png") : QString();
}

QString CoverCache::markPath(const QString &release) const
{
    return isReleaseId(release) ? m_directory + u'/' + release + QStringLiteral(".none")
                                : QString();
}

QString CoverCache::cover(const QString &release) const
{
    const QString path = filePath(release);
    const std::optional<struct stat> status = ownFileStatus(path);
    return status && status->st_size > 0 ? path : QString();
}

bool CoverCache::wanted(const QString &release, const QDateTime &now) const
{
    return isReleaseId(release) && cover(release).isEmpty()
        && !markHolds(markPath(release), NoCoverAskAgainDays, now);
}

bool CoverCache::store(const QString &release, const QByteArray &picture) const
{
    if (!write(filePath(release), picture))
        return false;
    QFile::remove(markPath(release));
    return true;
}

bool CoverCache::markNone(const QString &release) const
{
    return write(markPath(release), {});
}

bool CoverCache::write(const QString &path, const QByteArray &content) const
{
    return writeOwnFileIn(m_directory, path, content);
}
