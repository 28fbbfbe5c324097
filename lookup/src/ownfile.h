// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <sys/stat.h>

// The lookup's own files (its settings, its cache entries) sit in folders anyone with the user's
// rights can plant things in. They are opened without following links and without waiting (a
// named pipe in their place must not hold the program), and read only when regular.

/// What reading one of the lookup's own files found.
struct OwnFile
{
    enum Status {
        Read, ///< a regular file, read whole into content
        Absent, ///< nothing at the path
        NotRegular, ///< a link, a pipe, a device or a folder in the file's place
        TooLarge, ///< a regular file larger than asked for
        Failed, ///< there, but it could not be opened or read
    };
    Status status = Failed;
    QByteArray content;
};

/// Reads the regular file at `path` when it holds at most `maxBytes`, without following a link
/// in its place and without blocking on a pipe.
OwnFile readOwnFile(const QString &path, qint64 maxBytes);
/// As readOwnFile(), for the file `name` in the open folder `folder`.
OwnFile readOwnFileAt(int folder, const QString &name, qint64 maxBytes);

/// Replaces whatever is at `name` in the open folder `folder` with a regular file holding
/// `content`: written to a new temporary file beside it (created exclusively, never through a
/// link) and renamed over it, so a reader sees the old file or the new one, and a link at `name`
/// is replaced, not followed. Returns false and says why in `error` when it cannot.
bool writeOwnFileAt(int folder, const QString &name, const QByteArray &content, QString *error);

/// Whether `mark`, the status of a regular file whose time says when it was made, still holds
/// at `now`, younger than `days`. A clock set back a little leaves it standing; a mark from far
/// ahead is no mark.
bool markHolds(const std::optional<struct stat> &mark, int days, const QDateTime &now);
