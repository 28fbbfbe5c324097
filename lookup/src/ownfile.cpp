// SPDX-License-Identifier: GPL-3.0-or-later
#include "ownfile.h"

#include "filedescriptor.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// O_NONBLOCK makes opening a pipe without a writer return at once, so the type check after it can
// refuse the pipe. O_NOFOLLOW covers only the last part of the path; links in the folders above it
// are still followed.
constexpr int OpenForReading = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// O_EXCL makes the open fail with EEXIST when the name is taken in any way, even by a dangling
// link.
constexpr int CreateForWriting = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
constexpr int TemporaryNameAttempts = 8;
// How far a clock may have been set back under a mark that still holds.
constexpr qint64 ClockSkewSeconds = qint64(24) * 3600;

QString systemError(int error)
{
    return qt_error_string(error);
}

// Goes on after short writes until everything is out. On failure errno holds the reason, which the
// caller turns into its message.
bool writeAll(int fd, const QByteArray &content)
{
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n
            = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so one is supplied; otherwise the caller would report a
        // stale error.
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}
} // namespace

OwnFile readOwnFile(const QString &path, qint64 maxBytes)
{
    return readOwnFileAt(AT_FDCWD, path, maxBytes);
}

OwnFile readOwnFileAt(int folder, const QString &name, qint64 maxBytes)
{
    const FileDescriptor file(
        ::openat(folder, QFile::encodeName(name).constData(), OpenForReading));
    if (file.get() < 0) {
        switch (errno) {
        case ENOENT:
            return {OwnFile::Absent, {}};
        case ELOOP: // a link: O_NOFOLLOW refuses it
        case ENXIO: // a socket
            return {OwnFile::NotRegular, {}};
        default:
            return {OwnFile::Failed, {}};
        }
    }
    struct stat status
    {
    };
    // The type and size are asked of the open descriptor, not of the name, so replacing the file
    // in between cannot change what was checked.
    if (::fstat(file.get(), &status) != 0)
        return {OwnFile::Failed, {}};
    if (!S_ISREG(status.st_mode))
        return {OwnFile::NotRegular, {}};
    if (status.st_size > maxBytes)
        return {OwnFile::TooLarge, {}};
    // Read to the end rather than to the size seen: the file may grow meanwhile, and one byte
    // past the limit is enough to know it is too large.
    QByteArray content(qsizetype(maxBytes) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < content.size()) {
        const ssize_t n = ::read(file.get(), content.data() + got, size_t(content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {OwnFile::Failed, {}};
        if (n == 0)
            break;
        got += n;
    }
    // With a limit of 100 the buffer holds 101 bytes: a file that has grown to 150 fills it, got
    // becomes 101, and the content is refused.
    if (got > maxBytes)
        return {OwnFile::TooLarge, {}};
    content.truncate(got);
    return {OwnFile::Read, content};
}

bool writeOwnFileAt(int folder, const QString &name, const QByteArray &content, QString *error)
{
    const QByteArray target = QFile::encodeName(name);
    QByteArray temporary;
    int fd = -1;
    // Only a name already taken leads to another attempt. Any other error ends the loop at once,
    // with errno still telling why.
    for (int attempt = 0; fd < 0 && attempt < TemporaryNameAttempts; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::system()->generate(), 36)
            + ".tmp";
        // The temporary file is made in the target's own folder, since a rename can replace a file
        // in one step only within a file system.
        fd = ::openat(folder, temporary.constData(), CreateForWriting, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    const FileDescriptor file(fd);
    // In both failure paths below, the error text is taken before unlinkat(), which may set errno
    // itself.
    if (!writeAll(file.get(), content)) {
        *error = systemError(errno);
        ::unlinkat(folder, temporary.constData(), 0);
        return false;
    }
    // rename() replaces the name itself: a link at the target is replaced, never followed.
    if (::renameat(folder, temporary.constData(), folder, target.constData()) != 0) {
        *error = systemError(errno);
        ::unlinkat(folder, temporary.constData(), 0);
        return false;
    }
    return true;
}

bool markHolds(const std::optional<struct stat> &mark, int days, const QDateTime &now)
{
    if (!mark)
        return false;
    const qint64 age = now.toSecsSinceEpoch() - qint64(mark->st_mtim.tv_sec);
    // With days at 1, ages from -86400 to 86399 seconds hold: a mark exactly one day old has
    // expired, and one dated up to a day ahead still counts.
    return age < qint64(days) * 24 * 3600 && age >= -ClockSkewSeconds;
}
