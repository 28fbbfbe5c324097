// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

/// A temporary folder with a plain main.bmp, the current folder for as long as the object
/// lives: the player window loads its skin from there at start-up, and without one it would raise
/// the error box first.
class ProgramFolder
{
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    /// Whether the folder and its main.bmp were made and the folder is current.
    bool isValid() const { return m_valid; }
    QString path() const { return m_folder.path(); }

private:
    QString m_previous;
    QTemporaryDir m_folder;
    bool m_valid = false;
};
