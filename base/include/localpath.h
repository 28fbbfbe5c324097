// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// File names on Linux are bytes, in whatever encoding they were made with (old Latin-1 archives,
// FAT sticks). Qt decodes them as UTF-8 and loses every byte that is not, so a name that is not
// valid UTF-8 could not be opened again. These keep every byte through a QString: valid UTF-8 reads
// as text, and any other byte as a stand-in character (a lone surrogate, U+DC80..U+DCFF) that
// turns back into the same byte.

/// A file name's bytes as a QString that localPath() turns back into the same bytes.
QString pathFromLocal(QByteArrayView bytes);
/// The bytes to hand the file system for a name made by pathFromLocal() (or any plain text).
QByteArray localPath(const QString &path);
/// The name as a person can read it: the bytes that are not UTF-8 are shown as Latin-1.
QString displayPath(const QString &path);

/// The longest file name the system takes, in bytes: PATH_MAX less the NUL that ends it.
inline constexpr qsizetype MaxNameBytes = 4096 - 1;

/// Refuses a name no file can have, before anything is done with it: throws Error ("The name is
/// too long ...", the name's start shown) when localPath(name) is longer than MaxNameBytes.
void checkNameLength(const QString &name);
