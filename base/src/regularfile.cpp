// SPDX-License-Identifier: GPL-3.0-or-later
#include "regularfile.h"

#include "filedescriptor.h"
#include "localpath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 nanoseconds(const timespec &time)
{
    // Widened to 64 bits before scaling: 2 s and 5 ns give 2000000005.
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

FileIdentity fileIdentity(const QString &path)
{
    struct stat status
    {
    };
    // A dangling link fails here too, and yields exists false with the other fields zero.
    if (::stat(localPath(path).constData(), &status) != 0)
        return {};
    return {true, status.st_dev, status.st_ino, qint64(status.st_size), nanoseconds(status.st_mtim),
        nanoseconds(status.st_ctim)};
}

bool isRegularFile(const QString &path)
{
    struct stat status
    {
    };
    return ::stat(localPath(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes)
{
    if (!isRegularFile(path))
        return std::nullopt;
    // Non-blocking, and checked again once open: the name may have been swapped for a pipe
    // since the look above.
    const FileDescriptor file(
        ::open(localPath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status
    {
    };
    // fstat() asks the open descriptor, so the type and size checked are those of the file read
    // below, whatever the name points to by now.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size > maxBytes)
        return std::nullopt;
    QByteArray content;
    content.resize(qsizetype(status.st_size));
    qsizetype got = 0;
    while (got < content.size()) {
        // One read() may deliver less than asked: with 4 of 10 bytes got, the next asks for 6 at
        // offset 4.
        const ssize_t n = ::read(file.get(), content.data() + got, size_t(content.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break; // shrank while being read: take what is there
        got += n;
    }
    // Drops the unfilled tail after an early end; bytes appended since fstat() are not read, so
    // maxBytes holds.
    content.truncate(got);
    return content;
}
