// SPDX-License-Identifier: GPL-3.0-or-later
#include "programfolder.h"

#include <QDir>
#include <QImage>

// Swaps the process's current folder for a temporary one holding a bitmap, and back again on
// destruction.
ProgramFolder::ProgramFolder()
    : m_previous(QDir::currentPath())
{
    QImage skin(372, 88, QImage::Format_RGB32);
    skin.fill(qRgb(40, 40, 48));
    m_valid = m_folder.isValid() && skin.save(m_folder.filePath(QStringLiteral("main.bmp")), "BMP")
        && QDir::setCurrent(m_folder.path());
}

ProgramFolder::~ProgramFolder()
{
    // This runs before m_folder's own destructor removes the folder.
    QDir::setCurrent(m_previous);
}
