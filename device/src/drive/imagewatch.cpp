// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagewatch.h"

#include "cuesheet.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QStringList>

namespace {
// A copy or a rewrite is many file-system events: the image is looked at once, this long after
// the first of them. The wait is not started again by each event, or a file written on and on
// would never be looked at.
constexpr int SettleMs = 100;
} // namespace

ImageWatch::ImageWatch(QString image, QObject *parent)
    : QObject(parent)
    , m_image(std::move(image))
    , m_files(new QFileSystemWatcher(this))
    , m_settle(this)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &ImageWatch::settled);
    const auto news = [this] {
        if (!m_settle.isActive())
            m_settle.start();
    };
    connect(m_files, &QFileSystemWatcher::fileChanged, this, news);
    connect(m_files, &QFileSystemWatcher::directoryChanged, this, news);
}

bool ImageWatch::start()
{
    watchFiles();
    return m_files->directories().contains(QFileInfo(m_image).absolutePath());
}

void ImageWatch::watchFiles()
{
    QStringList wanted = {m_image};
    if (isCueSheet(m_image)) {
        // The file the sheet names, read afresh: the sheet may have changed its mind.
        const QString data = readCueFiles(m_image).data;
        wanted += data.isEmpty() ? cueDefaultDataFile(m_image) : data;
    }
    for (const QString &file : QStringList(wanted))
        wanted += QFileInfo(file).absolutePath();
    QSet<QString> want;
    for (const QString &path : std::as_const(wanted)) {
        if (QFileInfo::exists(path))
            want += path;
    }
    // A file's watch follows the file it was set on, which may have been replaced since: the
    // files are watched afresh each time, the folders as long as they are wanted.
    QStringList old = m_files->files();
    for (const QString &folder : m_files->directories()) {
        if (want.contains(folder))
            want.remove(folder);
        else
            old += folder;
    }
    if (!old.isEmpty())
        m_files->removePaths(old);
    if (!want.isEmpty())
        m_files->addPaths(want.values());
}

void ImageWatch::settled()
{
    watchFiles();
    emit changed();
}
