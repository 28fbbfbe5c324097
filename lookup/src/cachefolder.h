// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ownfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/stat.h>

/// One folder of the lookup's caches: `below` (one name or several, slash-separated) under
/// `root`, the user's cache folder. The root is taken as it is found (the user may have made it a
/// link); each folder below it is opened without following a link, and used only when it is a
/// folder of the user's own, so that nothing planted in its place is read or written through.
/// The folders are made (readable by the user alone) on the first write. Every access opens the
/// folders anew: nothing is held between them.
class CacheFolder
{
public:
    CacheFolder(const QString &root, const QString &below);

    /// The folder's path, for what is shown and logged.
    QString path() const { return m_root + u'/' + m_below.join(u'/'); }

    /// The regular file `name` in the folder (readOwnFile()); Absent when the folder is.
    OwnFile read(const QString &name, qint64 maxBytes) const;
    /// The status of the regular file `name` in the folder; nothing for anything else.
    std::optional<struct stat> status(const QString &name) const;
    /// Replaces `name` in the folder with a regular file holding `content` (writeOwnFileAt()),
    /// making the folders first. Logs why (once, category `spindeck.lookup`) and returns false
    /// when it cannot.
    bool write(const QString &name, const QByteArray &content) const;
    /// Takes away `name` in the folder (the link itself, if it is one). Whether it was there.
    bool remove(const QString &name) const;

private:
    int open(bool create) const;

    QString m_root;
    QStringList m_below;
};
