#include "discwatch.h"

#include "cddrive.h"

namespace {
// Drives are asked about disc changes about once a second, as other players do.
constexpr int WatchIntervalMs = 1000;
} // namespace

DiscWatch::DiscWatch(QString name, DeviceParts::OpenDrive openDrive, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_openDrive(std::move(openDrive))
    , m_timer(this)
{
    m_timer.setInterval(WatchIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &DiscWatch::check);
}

DiscWatch::~DiscWatch() = default;

bool DiscWatch::start(QString *error)
{
    m_drive = m_openDrive(m_name, error);
    if (!m_drive)
        return false;
    // The receiver gets a handle of its own: the watch keeps polling this one.
    QString ignored;
    std::shared_ptr<CdDrive> handover = m_openDrive(m_name, &ignored);
    if (handover)
        emit discArrived(std::move(handover));
    m_timer.start();
    return true;
}

void DiscWatch::stop()
{
    m_timer.stop();
    m_drive.reset();
}

void DiscWatch::check()
{
    if (!m_drive || !m_drive->poll())
        return;
    QString ignored;
    std::shared_ptr<CdDrive> handover = m_openDrive(m_name, &ignored);
    if (handover)
        emit discArrived(std::move(handover));
}
