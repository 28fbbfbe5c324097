/*
 * Runs a disc engine on a thread of its own and gives the owner's thread a plain blocking
 * interface to it. The transport commands check that the device is open, then go through run(),
 * which clears the last error and waits for the engine to finish. Queries never call the engine:
 * they read the shared state under its mutex, and several of them also answer while the device is
 * closed. The state outlives each engine, which open() creates and close() destroys.
 */
#include "tmediaplayer.h"

#include "discrules.h"
#include "error.h"
#include "playbackengine.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMutexLocker>
#include <QThread>

TMediaPlayer::TMediaPlayer(const QString &fileName, QObject *parent)
    : QObject(parent)
    , m_fileName(fileName)
    , m_state(std::make_shared<DeviceState>())
{ }

TMediaPlayer::~TMediaPlayer()
{
    // A QThread destroyed while still running aborts the program, so the thread must be ended
    // first.
    close();
}

void TMediaPlayer::componentLoaded()
{
    if (m_autoOpen)
        open();
}

void TMediaPlayer::open()
{
    if (isOpen())
        close();
    // Qt creates its sound backend on first use, owned by the thread that asked. Ask here, on
    // the owner's thread, which lives as long as the program: the device's thread ends with
    // close(), and a backend left to a finished thread is torn down unsafely at exit.
    QMediaDevices::defaultAudioOutput();
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("cd-audio"));
    // The engine gets no parent, because Qt refuses to move an object with a parent to another
    // thread.
    m_engine = new PlaybackEngine(m_state);
    m_engine->moveToThread(m_thread.get());
    m_thread->start();

    bool opened = false;
    QString error;
    // The command may write to these locals by reference, since run() returns only after it has
    // finished.
    run([&] { opened = m_engine->open(m_fileName, &error); });
    if (!opened) {
        close();
        throw DeviceError(error);
    }
    // Each successful open resets the format, so a caller wanting milliseconds must set it
    // afterwards.
    m_timeFormat = tfTMSF;
}

void TMediaPlayer::close()
{
    if (!m_thread)
        return;
    // The engine owns timers and the sound output of its thread: it must go on that thread.
    PlaybackEngine *engine = std::exchange(m_engine, nullptr);
    QMetaObject::invokeMethod(
        engine, [engine] { delete engine; }, Qt::BlockingQueuedConnection);
    // The thread stops only after the engine is deleted, as the blocking call above needs its
    // event loop.
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    // The error fields stay as they are, so an error recorded during a failed open() can still be
    // read.
    QMutexLocker lock(&m_state->mutex);
    m_state->toc = {};
    m_state->mode = DeviceMode::Open;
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

// Must not be called from the engine's thread, which would then wait for itself. The lock ends
// before the blocking call, because the engine needs the same mutex to update the state.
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
    // This query also writes: without a disc it replaces whatever error the last command left.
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
    // At 75 frames a second, frame 150 gives 2000. The product is taken in 64 bits, as frames
    // above 2147483 would overflow an int.
    if (m_timeFormat == tfMilliseconds)
        return std::uint32_t(qint64(m_state->position) * 1000 / FramesPerSecond);
    return tmsfAt(m_state->toc, m_state->position);
}

int TMediaPlayer::positionFrame() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->position;
}

Toc TMediaPlayer::toc() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->toc;
}

DeviceMode TMediaPlayer::deviceMode() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->mode;
}

TMediaPlayer::TMPModes TMediaPlayer::mode() const
{
    if (!isOpen())
        return mpNotReady;
    switch (deviceMode()) {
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
    // An empty table has no first track to look up, so the seek goes to frame 0.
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
