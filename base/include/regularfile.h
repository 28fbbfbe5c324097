// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// Where the program expects a file (a skin, a disc image and the files it names), only a regular
// file is read: a named pipe would block the first open() for good, and a device (/dev/zero) would
// be read without end. The decision is made from the file's status, before anything opens it.

/// Who a file is, to tell a changed file from the same one: a copy that keeps the time stamps
/// and the size is still another file (another inode, a new change time).
struct FileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileIdentity &) const = default;
};

/// The identity of the file `path` names, following links; `exists` false when there is none.
FileIdentity fileIdentity(const QString &path);
/// Whether `path` names a regular file, following links.
bool isRegularFile(const QString &path);
/// The whole content of the regular file `path` when it holds at most `maxBytes`; nothing when
/// it is no regular file, cannot be read, or is larger.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes);
