// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

/// Whether udev's DEVNAME `name` names a node in /dev: absolute under /dev, or relative (to
/// /dev), and never stepping out of it.
bool devNameInDev(const QByteArray &name);

/// The computer's CD drives as udev announces them: the drives there now, and each one that
/// appears, goes away or has its disc changed. The kernel already watches the drives for disc
/// changes; listening to udev asks the drives nothing.
///
/// Lives on the thread that creates it (the device's watch thread): its socket is watched by
/// that thread's event loop and its signals are sent there.
class DriveMonitor : public QObject
{
    Q_OBJECT

public:
    explicit DriveMonitor(QObject *parent = nullptr);
    ~DriveMonitor() override;

    /// Starts listening; false when the system has no udev to listen to (a container without
    /// udevd), and the caller must ask the drives itself.
    bool start();
    /// The drives present now, by device node, in node order.
    QStringList drives() const;

signals:
    void driveAdded(const QString &node);
    void driveRemoved(const QString &node);
    /// A disc went in or came out (or the drive cannot tell which).
    void mediaChanged(const QString &node);

private:
    void receive();

    struct UdevDeleter
    {
        void operator()(udev *context) const;
    };
    struct MonitorDeleter
    {
        void operator()(udev_monitor *monitor) const;
    };

    std::unique_ptr<udev, UdevDeleter> m_udev;
    std::unique_ptr<udev_monitor, MonitorDeleter> m_monitor;
    QSocketNotifier *m_notifier = nullptr;
};
