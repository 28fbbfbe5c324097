#pragma once

#include "deviceparts.h"

#include <QObject>
#include <QTimer>

#include <memory>

class CdDrive;

/// Watches a drive for a disc going in, changing or coming out, on a thread of its own, so that a
/// slow drive or a stalled file system never holds the device's commands.
///
/// Lives on the device's watch thread; every member runs there. start() opens the drive and
/// hands over the disc in it; then, about once a second, the watch asks its own handle whether
/// the disc changed, and on a change opens the drive afresh and hands that over. A handed-over
/// drive belongs to its receiver from then on; the watch never touches it again.
class DiscWatch : public QObject
{
    Q_OBJECT

public:
    DiscWatch(QString name, DeviceParts::OpenDrive openDrive, QObject *parent = nullptr);
    ~DiscWatch() override;

    /// Opens the drive and hands over its disc; false with `error` set when there is no drive.
    bool start(QString *error);
    void stop();

signals:
    /// A drive holding the disc as it is now (no disc: an empty table of contents).
    void discArrived(std::shared_ptr<CdDrive> drive);

private:
    void check();

    QString m_name;
    DeviceParts::OpenDrive m_openDrive;
    std::unique_ptr<CdDrive> m_drive;
    QTimer m_timer;
};
