// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QFileSystemWatcher;

/// Tells when a disc image may have changed, as the file system reports it (inotify): the image,
/// the file a CUE sheet's audio is read from, and the folders they are in (where an image is
/// written anew or appears). A copy or a rewrite is many reports: changed() comes once they
/// pause. Whether the disc changed is for the image's own identity to say (CdDrive::poll()).
///
/// Lives on the thread that creates it (the device's watch thread).
class ImageWatch : public QObject
{
    Q_OBJECT

public:
    explicit ImageWatch(QString image, QObject *parent = nullptr);

    /// Starts watching; false where the image's folder cannot be watched, so that a new image
    /// would go unseen and the caller must ask the image itself.
    bool start();

signals:
    void changed();

private:
    void watchFiles();
    void settled();

    QString m_image;
    QFileSystemWatcher *m_files = nullptr;
    QTimer m_settle; ///< lets a burst of file-system news end before changed()
};
