// SPDX-License-Identifier: GPL-3.0-or-later
#include "tmediaplayer.h"

#include "cddrive.h"
#include "discrules.h"
#include "discwatch.h"
#include "drivethreads.h"
#include "error.h"
#include "playbackengine.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

Q_LOGGING_CATEGORY(lcDevice, "spindeck.device", QtWarningMsg)

namespace {
// How long open() waits for the drive's first answer. A drive or file system slower than this
// shows its disc when it answers, and the window is up meanwhile.
constexpr int FirstAnswerMs = 2000;
// How long close() waits for a watch that is stuck on a stalled drive before it logs so; it then
// waits on for as long as the drive takes.
constexpr int WatchStopMs = 500;
// How the watch's thread ended: on its own, or let go by the device first (stopWatch()).
enum WatchEnd { WatchRunning, WatchEnded, WatchLetGo };

/// The watch's first answer, waited for by open().
struct FirstAnswer
{
    QMutex mutex;
    QWaitCondition given;
    bool answered = false;
    bool opened = false;
    QString error;
};
} // namespace

TMediaPlayer::TMediaPlayer(const QString &fileName, QObject *parent)
    : TMediaPlayer(fileName, DeviceParts::standard(), parent)
{ }

TMediaPlayer::TMediaPlayer(const QString &fileName, DeviceParts parts, QObject *parent)
    : QObject(parent)
    , m_fileName(fileName)
    , m_parts(std::move(parts))
    , m_state(std::make_shared<DeviceState>())
{
    qRegisterMetaType<std::shared_ptr<CdDrive>>();
    qRegisterMetaType<Toc>();
    qRegisterMetaType<DiscTitles>();
    if (!m_parts.now)
        m_parts.now = &steadyNanoseconds;
}

TMediaPlayer::~TMediaPlayer()
{
    close();
}

void TMediaPlayer::componentLoaded()
{
    if (m_autoOpen)
        open();
}

void TMediaPlayer::open()
{
    if (isOpen()) {
        // Another drive that cannot be opened leaves the device open with no disc, rather than
        // closed for every later call.
        stopWatch();
        run([this] { m_engine->takeDrive(nullptr); });
        startWatch(true);
        m_timeFormat = tfTMSF;
        return;
    }
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("cd-audio"));
    m_engine = new PlaybackEngine(m_state, m_parts.makeOutput, m_parts.now);
    m_engine->setPreferredOffset(m_preferredOffset);
    m_engine->setAccurateRipChecking(m_accurateRipChecking);
    m_engine->moveToThread(m_thread.get());
    connect(m_engine, &PlaybackEngine::changed, this, &TMediaPlayer::changed, Qt::QueuedConnection);
    connect(m_engine, &PlaybackEngine::accurateRipChanged, this, &TMediaPlayer::accurateRipChanged,
        Qt::QueuedConnection);
    m_thread->start();
    startWatch(false);
    m_timeFormat = tfTMSF;
}

void TMediaPlayer::startWatch(bool reopening)
{
    m_watchThread = std::make_unique<QThread>();
    m_watchThread->setObjectName(QStringLiteral("cd-watch"));
    m_watch = new DiscWatch(m_fileName, m_parts.openDrive, m_parts.changeEvents,
        [state = std::shared_ptr<const DeviceState>(m_state)] {
            QMutexLocker lock(&state->mutex);
            const bool busy
                = state->mode == DeviceMode::Playing || state->mode == DeviceMode::Paused;
            return DiscWatch::DeviceNow {busy, state->toc};
        });
    m_watch->moveToThread(m_watchThread.get());
    m_watchEnd = std::make_shared<std::atomic_int>(WatchRunning);
    // The watch goes on its thread as the thread ends; a thread the device let go takes its
    // QThread with it (deleted on this thread, once it has finished).
    connect(
        m_watchThread.get(), &QThread::finished, m_watchThread.get(),
        [watch = m_watch, thread = m_watchThread.get(), end = m_watchEnd] {
            delete watch;
            if (end->exchange(WatchEnded) == WatchLetGo) {
                thread->deleteLater();
                driveThreadEnded();
            }
        },
        Qt::DirectConnection);
    connect(m_watch, &DiscWatch::discArrived, m_engine, &PlaybackEngine::takeDrive,
        Qt::QueuedConnection);
    connect(m_watch, &DiscWatch::titlesRead, m_engine, &PlaybackEngine::addDiscText,
        Qt::QueuedConnection);
    m_watchThread->start();

    auto answer = std::make_shared<FirstAnswer>();
    QMetaObject::invokeMethod(m_watch, [watch = m_watch, answer] {
        QString error;
        const bool opened = watch->start(&error);
        QMutexLocker lock(&answer->mutex);
        answer->answered = true;
        answer->opened = opened;
        answer->error = error;
        answer->given.wakeAll();
    });
    QMutexLocker lock(&answer->mutex);
    if (!answer->answered)
        answer->given.wait(&answer->mutex, QDeadlineTimer(FirstAnswerMs));
    if (answer->answered && !answer->opened) {
        const QString error = answer->error;
        lock.unlock();
        if (reopening)
            stopWatch();
        else
            close();
        throw DeviceError(error);
    }
    if (!answer->answered)
        qCWarning(lcDevice) << "the drive has not answered yet:" << m_fileName;
    lock.unlock();
    // The watch handed its disc to the engine before answering: let the engine take it before
    // any command reaches it.
    QMetaObject::invokeMethod(
        m_engine, [] {}, Qt::BlockingQueuedConnection);
}

void TMediaPlayer::stopWatch()
{
    if (!m_watchThread)
        return;
    // A watch on its way out, waiting on a stalled drive, hands nothing over any more.
    disconnect(m_watch, nullptr, m_engine, nullptr);
    m_watch = nullptr; // deleted on its thread when the thread finishes
    m_watchThread->quit();
    if (!m_watchThread->wait(WatchStopMs)) {
        // Inside a request the drive does not answer (an open, a poll queued behind a failing
        // read, a slow CD-Text read): the thread is let go rather than waited for
        // (drivethreads.h). The watch owns what it uses but the device's state, which it
        // shares, and goes with its thread.
        driveThreadLeft();
        if (m_watchEnd->exchange(WatchLetGo) == WatchRunning) {
            qCWarning(lcDevice) << "leaving a stalled drive to answer on its own:" << m_fileName;
            [[maybe_unused]] QThread *const thread = m_watchThread.release();
            return;
        }
        driveThreadEnded(); // it ended just now
        m_watchThread->wait();
    }
    m_watchThread.reset();
}

void TMediaPlayer::close()
{
    if (!m_thread)
        return;
    stopWatch();
    // The engine owns timers and the sound output of its thread: it must go on that thread.
    PlaybackEngine *engine = std::exchange(m_engine, nullptr);
    QMetaObject::invokeMethod(
        engine, [engine] { delete engine; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    QMutexLocker lock(&m_state->mutex);
    m_state->toc = {};
    m_state->mode = DeviceMode::Open;
    m_state->accurateRip = {};
    m_state->driveModel.clear();
}

bool TMediaPlayer::isOpen() const
{
    return m_engine != nullptr;
}

void TMediaPlayer::checkOpen() const
{
    if (!isOpen())
        throw DeviceError(QStringLiteral("No MCI device open"));
}

template<typename Command>
void TMediaPlayer::run(Command command)
{
    {
        // Each command's outcome is the device's error from now on.
        QMutexLocker lock(&m_state->mutex);
        m_state->error = NoDeviceError;
        m_state->errorMessage.clear();
    }
    QMetaObject::invokeMethod(m_engine, command, Qt::BlockingQueuedConnection);
}

void TMediaPlayer::setTimeFormat(TMPTimeFormats format)
{
    checkOpen();
    m_timeFormat = format;
}

TMediaPlayer::TMPTimeFormats TMediaPlayer::timeFormat() const
{
    return m_timeFormat;
}

int TMediaPlayer::tracks()
{
    checkOpen();
    QMutexLocker lock(&m_state->mutex);
    if (m_state->toc.isEmpty()) {
        m_state->error = NoDiscError;
        m_state->errorMessage = QStringLiteral("There is no disc in the drive");
    }
    return m_state->toc.trackCount();
}

std::uint32_t TMediaPlayer::position()
{
    checkOpen();
    QMutexLocker lock(&m_state->mutex);
    if (m_state->toc.isEmpty())
        return 0;
    if (m_timeFormat == tfMilliseconds)
        return std::uint32_t(qint64(m_state->frameAt(m_parts.now())) * 1000 / FramesPerSecond);
    const int frame = m_state->frameAt(m_parts.now());
    return m_state->heard ? heardTmsfAt(m_state->toc, frame) : tmsfAt(m_state->toc, frame);
}

int TMediaPlayer::positionFrame() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->frameAt(m_parts.now());
}

int TMediaPlayer::trackIndex() const
{
    QMutexLocker lock(&m_state->mutex);
    if (m_state->toc.isEmpty())
        return -1;
    const int frame = m_state->frameAt(m_parts.now());
    return m_state->heard ? heardTrackIndexAt(m_state->toc, frame)
                          : trackIndexAt(m_state->toc, frame);
}

Toc TMediaPlayer::toc() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->toc;
}

DiscTitles TMediaPlayer::titles() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->titles;
}

void TMediaPlayer::addTitles(const Toc &disc, const DiscTitles &titles)
{
    if (isOpen())
        QMetaObject::invokeMethod(
            m_engine, [engine = m_engine, disc, titles] { engine->addTitles(disc, titles); });
}

void TMediaPlayer::addAccurateRip(const Toc &disc, const AccurateRipDiscEntries &entries)
{
    if (isOpen())
        QMetaObject::invokeMethod(m_engine,
            [engine = m_engine, disc, entries] { engine->addAccurateRip(disc, entries); });
}

void TMediaPlayer::addAccurateRipResults(
    const Toc &disc, const QMap<int, AccurateRipResult> &results)
{
    if (isOpen())
        QMetaObject::invokeMethod(m_engine,
            [engine = m_engine, disc, results] { engine->addAccurateRipResults(disc, results); });
}

QMap<int, AccurateRipResult> TMediaPlayer::accurateRipResults() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->accurateRip;
}

QString TMediaPlayer::driveModel() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->driveModel;
}

void TMediaPlayer::setPreferredOffset(int samples)
{
    m_preferredOffset = samples;
    if (isOpen())
        QMetaObject::invokeMethod(
            m_engine, [engine = m_engine, samples] { engine->setPreferredOffset(samples); });
}

void TMediaPlayer::setAccurateRipChecking(bool checking)
{
    m_accurateRipChecking = checking;
    if (isOpen())
        QMetaObject::invokeMethod(
            m_engine, [engine = m_engine, checking] { engine->setAccurateRipChecking(checking); });
}

TMediaPlayer::TMPModes TMediaPlayer::mode() const
{
    if (!isOpen())
        return mpNotReady;
    QMutexLocker lock(&m_state->mutex);
    switch (m_state->mode) {
    case DeviceMode::Open:
        return mpOpen;
    case DeviceMode::Stopped:
        return mpStopped;
    case DeviceMode::Playing:
        return mpPlaying;
    case DeviceMode::Paused:
        return mpPaused;
    }
    return mpNotReady;
}

bool TMediaPlayer::isReading() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->reading;
}

bool TMediaPlayer::canEject() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->canEject;
}

void TMediaPlayer::play()
{
    checkOpen();
    run([this, rewind = m_autoRewind] { m_engine->play(rewind); });
}

void TMediaPlayer::pause()
{
    checkOpen();
    run([this] { m_engine->pause(); });
}

void TMediaPlayer::stop()
{
    checkOpen();
    run([this] { m_engine->stop(); });
}

void TMediaPlayer::rewind()
{
    checkOpen();
    const Toc disc = toc();
    const int start = disc.isEmpty() ? 0 : discStart(disc);
    run([this, start] { m_engine->seek(start); });
}

void TMediaPlayer::next()
{
    checkOpen();
    run([this] { m_engine->next(); });
}

void TMediaPlayer::previous()
{
    checkOpen();
    run([this] { m_engine->previous(); });
}

void TMediaPlayer::eject()
{
    checkOpen();
    // Told before the door can open, so that the watch reads the drive's news in that light.
    if (m_watch && canEject())
        QMetaObject::invokeMethod(m_watch, &DiscWatch::deviceEjecting);
    run([this] { m_engine->eject(); });
}

int TMediaPlayer::error() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->error;
}

QString TMediaPlayer::errorMessage() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->errorMessage;
}
