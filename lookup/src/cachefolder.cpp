// SPDX-License-Identifier: GPL-3.0-or-later
#include "cachefolder.h"

#include "filedescriptor.h"
#include "lookuplog.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Reaches the files of a cache folder by walking down from the root, one directory descriptor at a
// time, and then works relative to the last descriptor. A path changed after the walk therefore
// does not lead an access elsewhere. open() does the walk for each operation; only write() has it
// make missing folders. A failed step leaves its reason in errno, which read() and write() use.
constexpr int OpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t FolderMode = 0700;

// The folder `name` in `parent`, opened without following a link, when it is the user's own.
int openOwnFolder(int parent, const QByteArray &name, bool create)
{
    int fd = ::openat(parent, name.constData(), OpenFolder);
    // EEXIST means that another process made the folder in between; it is then opened and checked
    // like one found at first.
    if (fd < 0 && errno == ENOENT && create
        && (::mkdirat(parent, name.constData(), FolderMode) == 0 || errno == EEXIST))
        fd = ::openat(parent, name.constData(), OpenFolder);
    if (fd < 0)
        return -1;
    struct stat status
    {
    };
    // Asks the open descriptor, not the name, so the folder checked is the very one used
    // afterwards.
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(fd);
        // Set after close(), which may change errno. Being other than ENOENT, it also makes read()
        // answer NotRegular and not Absent.
        errno = EPERM;
        return -1;
    }
    return fd;
}
} // namespace

// Empty parts are dropped, so a doubled or trailing slash adds no nameless folder to the walk.
CacheFolder::CacheFolder(const QString &root, const QString &below)
    : m_root(root)
    , m_below(below.split(u'/', Qt::SkipEmptyParts))
{ }

int CacheFolder::open(bool create) const
{
    if (create && !QDir().mkpath(m_root))
        return -1;
    int fd = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QString &name : m_below) {
        if (fd < 0)
            break;
        // Takes over the descriptor of the level above, which has to stay open until the next
        // folder has been opened relative to it.
        const FileDescriptor parent(fd);
        fd = openOwnFolder(parent.get(), QFile::encodeName(name), create);
    }
    return fd;
}

OwnFile CacheFolder::read(const QString &name, qint64 maxBytes) const
{
    const FileDescriptor folder(open(false));
    // Only a missing folder counts as Absent; one that is a link or belongs to someone else is
    // told apart from it.
    if (folder.get() < 0)
        return {errno == ENOENT ? OwnFile::Absent : OwnFile::NotRegular, {}};
    return readOwnFileAt(folder.get(), name, maxBytes);
}

std::optional<struct stat> CacheFolder::status(const QString &name) const
{
    const FileDescriptor folder(open(false));
    struct stat status
    {
    };
    // A link is looked at itself, not followed, so it fails the test for a regular file.
    if (folder.get() < 0
        || ::fstatat(
               folder.get(), QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW)
            != 0
        || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status;
}

bool CacheFolder::write(const QString &name, const QByteArray &content) const
{
    const FileDescriptor folder(open(true));
    if (folder.get() < 0) {
        qCWarning(lcLookup).noquote()
            << "cannot use the cache folder" << path() << ":" << qt_error_string(errno);
        return false;
    }
    QString error;
    if (!writeOwnFileAt(folder.get(), name, content, &error)) {
        qCWarning(lcLookup).noquote() << "cannot write" << name << "in" << path() << ":" << error;
        return false;
    }
    return true;
}

bool CacheFolder::remove(const QString &name) const
{
    const FileDescriptor folder(open(false));
    // With flags of 0 unlinkat() does not remove directories, so a folder of that name stays and
    // the answer is false.
    return folder.get() >= 0
        && ::unlinkat(folder.get(), QFile::encodeName(name).constData(), 0) == 0;
}
