// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "deviceparts.h"
#include "disctitles.h"
#include "toc.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class CdDrive;
class DriveMonitor;
class ImageWatch;

/// Finds the device's disc and watches it go in, change or come out, on a thread of its own, so
/// that a slow drive or a stalled file system never holds the device's commands.
///
/// Lives on the device's watch thread; every member runs there. start() looks at the drives (or
/// the image) once and hands over the device's disc. Then, with events: the drives are asked only
/// when udev announces a drive added, removed or its disc changed, and an image is looked at when
/// the file system says its files or folder changed. Without udev (or with parts that announce
/// nothing), the device's drive is asked about once a second. With no drive named, the device
/// plays the drive that holds an audio CD, and takes a disc put into another drive while it is
/// not playing; after the user ejects, it stays on the ejected drive until a disc goes in
/// somewhere. A drive's news is merged over a moment (a drive or a hostile sender can announce
/// hundreds of changes a second), so a storm of events opens a drive a few times, not once per
/// event. After each hand-over the disc's CD-Text is read here and sent on (titlesRead()),
/// so a slow CD-Text read never delays the first sound.
///
/// A handed-over drive belongs to its receiver from then on; the watch never touches it again.
/// The watch keeps handles of its own on the drives it looks at.
class DiscWatch : public QObject
{
    Q_OBJECT

public:
    /// What the watch knows of the device it hands discs to.
    struct DeviceNow
    {
        bool busy = false; ///< playing or paused: its disc is not taken away
        Toc disc; ///< the disc it holds now (empty: none)
    };
    /// Asked on the watch's thread; answers from memory.
    using DeviceLook = std::function<DeviceNow()>;

    /// Watches `name` (a drive, an image, or empty for whichever drive holds a disc). `device`
    /// tells what the device is doing, so that a disc in use is not taken away.
    DiscWatch(QString name, DeviceParts::OpenDrive openDrive, bool events, DeviceLook device,
        QObject *parent = nullptr);
    ~DiscWatch() override;

    /// Looks for the disc and hands it over; false with `error` set when there is no drive.
    bool start(QString *error);
    /// The user asked the device's drive to open its door: whatever disc is in that drive next
    /// is news (the same disc put back too), and no other drive's disc replaces it until a disc
    /// goes in somewhere.
    void deviceEjecting();

signals:
    /// A drive holding the disc as it is now (no disc: an empty table of contents).
    void discArrived(std::shared_ptr<CdDrive> drive);
    /// The CD-Text of the disc `disc`, handed over before.
    void titlesRead(const Toc &disc, const DiscTitles &titles);

private:
    enum class Mode { Polling, Image, Drives };

    bool startDrives(QString *error);
    void startPolling();
    /// Hands over a fresh handle on `node` (no disc when it cannot be opened) and reads its titles.
    void handOver(const QString &node, CdDrive *look);
    void readTitlesOf(CdDrive *look);
    void check();

    bool concerns(const QString &node) const;
    /// Opens a handle of the watch's own on `node` to see the disc in it.
    void look(const QString &node);
    void driveAdded(const QString &node);
    void driveRemoved(const QString &node);
    /// Notes news of `node` to be looked at once its drive's events pause.
    void noteNews(const QString &node);
    /// Looks at the drives whose news is due.
    void takeNews();
    void scheduleNews();
    /// Chooses the device's drive after news from `news` and hands it over when it or its disc
    /// changed.
    void decide(const QString &news);
    DeviceNow deviceNow() const;

    QString m_name;
    DeviceParts::OpenDrive m_openDrive;
    bool m_events;
    DeviceLook m_device;
    Mode m_mode = Mode::Polling;
    std::unique_ptr<CdDrive> m_drive; ///< the watch's handle on the image or the polled drive
    QTimer m_timer;

    ImageWatch *m_image = nullptr;

    DriveMonitor *m_monitor = nullptr;
    std::map<QString, std::unique_ptr<CdDrive>> m_looks; ///< by node: the drives present
    QString m_current; ///< the device's drive
    QString m_namedCanonical; ///< the named drive's node where `m_name` is a link to it
    Toc m_handedToc; ///< the disc last handed over; emptied when the device ejects it
    Toc m_ejectedToc; ///< the disc the device ejects, until another is handed over
    bool m_holding = false; ///< the user ejected: stay on the device's drive until a disc goes in

    /// A drive's news not looked at yet, in milliseconds on `m_newsClock`.
    struct News
    {
        qint64 firstMs = 0; ///< its first news since it was last looked at
        qint64 dueMs = 0; ///< when it is looked at
    };
    std::map<QString, News> m_news; ///< by node
    QTimer m_newsTimer; ///< runs to the first drive's news due
    QElapsedTimer m_newsClock;
};
