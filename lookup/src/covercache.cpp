// SPDX-License-Identifier: GPL-3.0-or-later
#include "covercache.h"

#include "cachefolder.h"
#include "titlesentry.h"

#include <optional>

namespace {
// Keeps, for each release, a picture or an empty mark saying that none was to be had, as two names
// that differ only in their suffix. wanted() weighs both to decide whether to ask the network,
// while store() and markNone() write them. The release becomes part of a file name, so each method
// checks it with isReleaseId() before using it.
const QString CoverSuffix = QStringLiteral(".png");
const QString MarkSuffix = QStringLiteral(".none");
const QString Below = QStringLiteral("spindeck/covers");
} // namespace

CoverCache::CoverCache(const QString &root)
    : m_root(root)
{ }

QString CoverCache::filePath(const QString &release) const
{
    return isReleaseId(release) ? directory() + u'/' + release + CoverSuffix : QString();
}

QString CoverCache::cover(const QString &release) const
{
    if (!isReleaseId(release))
        return {};
    const std::optional<struct stat> status
        = CacheFolder(m_root, Below).status(release + CoverSuffix);
    // An empty picture counts as none, so it does not keep wanted() from being true.
    return status && status->st_size > 0 ? filePath(release) : QString();
}

bool CoverCache::wanted(const QString &release, const QDateTime &now) const
{
    return isReleaseId(release) && cover(release).isEmpty()
        && !markHolds(
            CacheFolder(m_root, Below).status(release + MarkSuffix), NoCoverAskAgainDays, now);
}

bool CoverCache::store(const QString &release, const QByteArray &picture) const
{
    if (!isReleaseId(release) || !CacheFolder(m_root, Below).write(release + CoverSuffix, picture))
        return false;
    // Comes after the write, so a failed write leaves the mark standing. The result is ignored, as
    // there may be no mark.
    CacheFolder(m_root, Below).remove(release + MarkSuffix);
    return true;
}

bool CoverCache::markNone(const QString &release) const
{
    return isReleaseId(release) && CacheFolder(m_root, Below).write(release + MarkSuffix, {});
}
