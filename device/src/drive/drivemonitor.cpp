// SPDX-License-Identifier: GPL-3.0-or-later
#include "drivemonitor.h"

#include "drivechoice.h"
#include "localpath.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <libudev.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDriveMonitor, "spindeck.drivemonitor", QtWarningMsg)

namespace {

struct EnumerateDeleter
{
    void operator()(udev_enumerate *enumerate) const { udev_enumerate_unref(enumerate); }
};
struct DeviceDeleter
{
    void operator()(udev_device *device) const { udev_device_unref(device); }
};
using Device = std::unique_ptr<udev_device, DeviceDeleter>;

/// The device's node, or nullptr where it has none in /dev. libudev takes a DEVNAME without a
/// leading slash as relative to /dev, and asserts (aborting the process) when asked for a node
/// whose DEVNAME lies anywhere else: the name is checked before it is asked.
const char *nodeOf(udev_device *device)
{
    const char *name = udev_device_get_property_value(device, "DEVNAME");
    if (!name || !devNameInDev(name))
        return nullptr;
    return udev_device_get_devnode(device);
}

bool isCdDrive(udev_device *device)
{
    const char *cdrom = udev_device_get_property_value(device, "ID_CDROM");
    return cdrom && std::strcmp(cdrom, "1") == 0 && nodeOf(device);
}

bool sameText(const char *text, const char *expected)
{
    return text && std::strcmp(text, expected) == 0;
}

// udevd announces itself through its control socket; without it nobody sends the events a
// monitor waits for. umockdev's stand-in has no such socket but does send them.
bool udevRuns()
{
    return ::access("/run/udev/control", F_OK) == 0 || qEnvironmentVariableIsSet("UMOCKDEV_DIR");
}

} // namespace

bool devNameInDev(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    const QByteArray path = name.startsWith('/') ? name : "/dev/" + name;
    if (!path.startsWith("/dev/") || path.size() == 5)
        return false;
    // Nor out of it again.
    const QList<QByteArray> parts = path.split('/');
    return std::none_of(parts.cbegin(), parts.cend(),
        [](const QByteArray &part) { return part == "." || part == ".."; });
}

void DriveMonitor::UdevDeleter::operator()(udev *context) const
{
    udev_unref(context);
}
void DriveMonitor::MonitorDeleter::operator()(udev_monitor *monitor) const
{
    udev_monitor_unref(monitor);
}

DriveMonitor::DriveMonitor(QObject *parent)
    : QObject(parent)
{ }

DriveMonitor::~DriveMonitor() = default;

bool DriveMonitor::start()
{
    if (!udevRuns())
        return false;
    m_udev.reset(udev_new());
    if (!m_udev)
        return false;
    m_monitor.reset(udev_monitor_new_from_netlink(m_udev.get(), "udev"));
    if (!m_monitor
        || udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "block", nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor.get()) < 0) {
        qCWarning(lcDriveMonitor) << "cannot listen to udev; drives are asked once a second";
        m_monitor.reset();
        m_udev.reset();
        return false;
    }
    m_notifier
        = new QSocketNotifier(udev_monitor_get_fd(m_monitor.get()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DriveMonitor::receive);
    return true;
}

QStringList DriveMonitor::drives() const
{
    QStringList nodes;
    if (!m_udev)
        return nodes;
    std::unique_ptr<udev_enumerate, EnumerateDeleter> enumerate(udev_enumerate_new(m_udev.get()));
    if (!enumerate)
        return nodes;
    udev_enumerate_add_match_subsystem(enumerate.get(), "block");
    udev_enumerate_add_match_property(enumerate.get(), "ID_CDROM", "1");
    udev_enumerate_scan_devices(enumerate.get());
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        Device device(udev_device_new_from_syspath(m_udev.get(), udev_list_entry_get_name(entry)));
        if (device && isCdDrive(device.get()))
            nodes += pathFromLocal(nodeOf(device.get()));
    }
    std::sort(nodes.begin(), nodes.end(), nodeBefore);
    nodes.removeDuplicates();
    return nodes;
}

void DriveMonitor::receive()
{
    // Take everything queued: the socket stays readable while anything is left.
    while (Device device {udev_monitor_receive_device(m_monitor.get())}) {
        const char *action = udev_device_get_action(device.get());
        const char *devnode = nodeOf(device.get());
        if (!devnode)
            continue;
        const QString node = pathFromLocal(devnode);
        // A drive going away may no longer carry its properties: remove speaks for any node.
        if (sameText(action, "remove")) {
            emit driveRemoved(node);
            continue;
        }
        if (!isCdDrive(device.get()))
            continue;
        if (sameText(action, "add"))
            emit driveAdded(node);
        else if (sameText(action, "change")
            && sameText(udev_device_get_property_value(device.get(), "DISK_MEDIA_CHANGE"), "1"))
            emit mediaChanged(node);
    }
}
