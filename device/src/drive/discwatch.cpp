// SPDX-License-Identifier: GPL-3.0-or-later
#include "discwatch.h"

#include "cddrive.h"
#include "drivechoice.h"
#include "drivemonitor.h"
#include "imagewatch.h"

#include <QFileInfo>

#include <algorithm>

namespace {
// Without events, drives are asked about disc changes about once a second, as other players do.
constexpr int WatchIntervalMs = 1000;
// A disc going in is one or two events; a drive that announces changes without end (or whoever
// sends them) must not be opened for each. A drive is looked at once its news pauses this long,
// or at the latest this long after its first news not looked at.
constexpr int NewsPauseMs = 150;
constexpr int NewsLatestMs = 2000;

/// What the device plays when its drive is gone: nothing.
class NoDiscDrive : public CdDrive
{
public:
    const Toc &toc() const override { return m_toc; }
    bool poll() override { return false; }
    ReadResult readAudio(int, int, char *, quint8 * = nullptr) override
    {
        return ReadResult::NoDisc;
    }
    bool canEject() const override { return false; }
    bool eject() override { return false; }

private:
    Toc m_toc;
};

bool holdsAudio(const CdDrive *drive)
{
    if (!drive)
        return false;
    const QList<TocTrack> &tracks = drive->toc().tracks;
    return std::any_of(
        tracks.cbegin(), tracks.cend(), [](const TocTrack &track) { return track.audio; });
}

bool isImageName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1String("/dev/"));
}

} // namespace

DiscWatch::DiscWatch(
    QString name, DeviceParts::OpenDrive openDrive, bool events, DeviceLook device, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_openDrive(std::move(openDrive))
    , m_events(events)
    , m_device(std::move(device))
    , m_timer(this)
    , m_newsTimer(this)
{
    m_timer.setInterval(WatchIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DiscWatch::check);
    m_newsTimer.setSingleShot(true);
    connect(&m_newsTimer, &QTimer::timeout, this, &DiscWatch::takeNews);
    m_newsClock.start();
}

DiscWatch::~DiscWatch() = default;

bool DiscWatch::start(QString *error)
{
    if (m_events && isImageName(m_name)) {
        m_drive = m_openDrive(m_name, error);
        if (!m_drive)
            return false;
        m_mode = Mode::Image;
        handOver(m_name, m_drive.get());
        // Where the folder cannot be watched, a new image would go unseen: ask as before.
        m_image = new ImageWatch(m_name, this);
        connect(m_image, &ImageWatch::changed, this, &DiscWatch::check);
        if (!m_image->start())
            startPolling();
        return true;
    }
    if (m_events && !isImageName(m_name)) {
        m_monitor = new DriveMonitor(this);
        if (m_monitor->start())
            return startDrives(error);
        delete std::exchange(m_monitor, nullptr);
    }
    m_drive = m_openDrive(m_name, error);
    if (!m_drive)
        return false;
    handOver(m_name, m_drive.get());
    startPolling();
    return true;
}

void DiscWatch::startPolling()
{
    m_mode = Mode::Polling;
    m_timer.start();
}

void DiscWatch::handOver(const QString &name, CdDrive *look)
{
    // The receiver gets a handle of its own: the watch keeps looking through its own.
    QString ignored;
    std::shared_ptr<CdDrive> handover;
    if (look)
        handover = m_openDrive(name, &ignored);
    if (!handover)
        handover = std::make_shared<NoDiscDrive>();
    m_handedToc = handover->toc();
    m_ejectedToc = {};
    emit discArrived(std::move(handover));
    if (m_handedToc.isEmpty())
        return;
    // Answer first (start() is waited for), then read the titles, which can take seconds.
    QMetaObject::invokeMethod(
        this,
        [this, disc = m_handedToc] {
            CdDrive *now = m_mode == Mode::Drives
                ? (m_looks.count(m_current) ? m_looks.at(m_current).get() : nullptr)
                : m_drive.get();
            if (now && now->toc() == disc && m_handedToc == disc)
                readTitlesOf(now);
        },
        Qt::QueuedConnection);
}

void DiscWatch::readTitlesOf(CdDrive *look)
{
    const Toc disc = look->toc();
    const DiscTitles titles = look->readTitles();
    if (!titles.isEmpty())
        emit titlesRead(disc, titles);
}

void DiscWatch::check()
{
    if (!m_drive || !m_drive->poll())
        return;
    handOver(m_name, m_drive.get());
}

// Drives: udev tells of drives and discs; a drive is opened only when it told of news.

bool DiscWatch::startDrives(QString *error)
{
    m_mode = Mode::Drives;
    connect(m_monitor, &DriveMonitor::driveAdded, this, &DiscWatch::driveAdded);
    connect(m_monitor, &DriveMonitor::driveRemoved, this, &DiscWatch::driveRemoved);
    connect(m_monitor, &DriveMonitor::mediaChanged, this, &DiscWatch::driveAdded);
    if (!m_name.isEmpty()) {
        // Named: that drive and no other, as today when it cannot be opened.
        std::unique_ptr<CdDrive> named = m_openDrive(m_name, error);
        if (!named)
            return false;
        m_namedCanonical = QFileInfo(m_name).canonicalFilePath();
        m_current = m_name;
        m_looks[m_name] = std::move(named);
        handOver(m_current, m_looks.at(m_current).get());
        return true;
    }
    for (const QString &node : m_monitor->drives())
        look(node);
    if (m_looks.empty()) {
        // udev knows no drive; libcdio may still find one (or says why not), asked as before.
        delete std::exchange(m_monitor, nullptr);
        m_drive = m_openDrive(m_name, error);
        if (!m_drive)
            return false;
        handOver(m_name, m_drive.get());
        startPolling();
        return true;
    }
    decide(QString());
    return true;
}

bool DiscWatch::concerns(const QString &node) const
{
    if (m_name.isEmpty())
        return true;
    return node == m_name || (!m_namedCanonical.isEmpty() && node == m_namedCanonical);
}

void DiscWatch::look(const QString &node)
{
    QString ignored;
    std::unique_ptr<CdDrive> drive = m_openDrive(node, &ignored);
    if (drive)
        m_looks[node] = std::move(drive);
    else
        m_looks.erase(node);
}

void DiscWatch::driveAdded(const QString &node)
{
    if (concerns(node))
        noteNews(m_name.isEmpty() ? node : m_name);
}

void DiscWatch::driveRemoved(const QString &node)
{
    if (!concerns(node))
        return;
    const QString drive = m_name.isEmpty() ? node : m_name;
    // Whatever it told before it went is moot.
    if (m_news.erase(drive) > 0)
        scheduleNews();
    // Any block device going away is announced; only a drive known here is news.
    if (m_looks.erase(drive) == 0 && node != m_current)
        return;
    decide(QString());
}

void DiscWatch::noteNews(const QString &node)
{
    const qint64 now = m_newsClock.elapsed();
    News &news = m_news.try_emplace(node, News {now, now}).first->second;
    news.dueMs = std::min(now + NewsPauseMs, news.firstMs + NewsLatestMs);
    scheduleNews();
}

void DiscWatch::scheduleNews()
{
    if (m_news.empty()) {
        m_newsTimer.stop();
        return;
    }
    const auto first = std::min_element(m_news.cbegin(), m_news.cend(),
        [](const auto &a, const auto &b) { return a.second.dueMs < b.second.dueMs; });
    const qint64 wait = first->second.dueMs - m_newsClock.elapsed();
    m_newsTimer.start(int(std::clamp<qint64>(wait, 0, NewsLatestMs)));
}

void DiscWatch::takeNews()
{
    const qint64 now = m_newsClock.elapsed();
    QStringList due;
    for (auto news = m_news.begin(); news != m_news.end();) {
        if (news->second.dueMs <= now) {
            due += news->first;
            news = m_news.erase(news);
        } else {
            ++news;
        }
    }
    scheduleNews();
    for (const QString &node : std::as_const(due)) {
        look(node);
        decide(node);
    }
}

void DiscWatch::deviceEjecting()
{
    if (m_mode != Mode::Drives)
        return;
    m_ejectedToc = std::exchange(m_handedToc, {});
    m_holding = true;
}

void DiscWatch::decide(const QString &news)
{
    QList<DriveSeen> seen;
    for (const auto &[node, drive] : m_looks)
        seen.append({node, holdsAudio(drive.get())});
    const DeviceNow device = deviceNow();
    const QString chosen
        = chooseDrive(seen, {m_current, !m_name.isEmpty(), device.busy, news, m_holding});
    if (chosen.isEmpty())
        return;
    const auto found = m_looks.find(chosen);
    CdDrive *look = found == m_looks.end() ? nullptr : found->second.get();
    const Toc disc = look ? look->toc() : Toc {};
    // A disc going in anywhere ends the wait on the ejected drive, and so does that drive going.
    if (m_holding && (holdsAudio(look) || chosen != m_current))
        m_holding = false;
    // Drives can tell of one disc twice: only another drive or another table is news.
    if (chosen == m_current && disc == m_handedToc)
        return;
    // An eject the drive refused left the device its disc: nothing to hand over.
    if (chosen == m_current && !disc.isEmpty() && disc == m_ejectedToc && disc == device.disc) {
        m_handedToc = std::exchange(m_ejectedToc, {});
        return;
    }
    m_current = chosen;
    handOver(chosen, look);
}

DiscWatch::DeviceNow DiscWatch::deviceNow() const
{
    return m_device ? m_device() : DeviceNow {};
}
