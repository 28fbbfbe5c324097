// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "filedescriptor.h"

#include <QByteArrayView>
#include <QString>
#include <QTemporaryDir>

#include <memory>

/// A CUE sheet whose audio is in another file of its folder than the one named after it, made
/// readable to libcdio, which reads "<name>.bin" for "<name>.cue" whatever the sheet says: a
/// copy of the sheet in a private folder, beside a "<name>.bin" that leads to the data file as it
/// was opened here. libcdio so reads the regular file that was checked, whatever its name holds
/// by then. It opens the data file at its first read: the redirect lives as long as its handle.
class CueRedirect
{
public:
    /// Nothing when the data file is no regular file or the copy cannot be made.
    static std::unique_ptr<CueRedirect> make(QByteArrayView sheet, const QString &dataFile);

    /// The copy of the sheet, for libcdio to open.
    QString sheetPath() const;

private:
    explicit CueRedirect(int dataFile);

    FileDescriptor m_dataFile;
    QTemporaryDir m_folder;
};
