#pragma once

#include "deviceparts.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class AudioOutput;
class SilentAudioOutput;

/// The engine's one sound output, which never makes it wait: the desktop's sound server when it
/// answers, else a silent clock that takes sound at the rate a server would, so the disc plays
/// on silently and its position runs.
///
/// It owns the fallback and the retry. The server is connected to in the background at the
/// first start(), not before. A server that has not answered within ConnectPatienceMs is played
/// past silently while the connection goes on; a server that refuses or goes away before any
/// sound reached it is replaced by the silent clock without the engine noticing. While silent,
/// it looks for the server again every RetryMs, in the background; once one answers, or when a
/// stream breaks with sound of it unheard, needsRestart() asks the engine to start again from
/// the frame heard.
///
/// Threads: made, used and destroyed on the engine's thread; every member returns at once.
/// `wakeUp` is handed to the outputs, so it is called from their threads and must only schedule
/// work; `trouble` is called on the engine's thread with what went wrong with the sound server.
class OutputControl
{
public:
    /// How long a stream may take to connect before the disc plays on without it.
    static constexpr int ConnectPatienceMs = 500;
    /// How often a missing sound server is looked for again.
    static constexpr int RetryMs = 1000;

    OutputControl(DeviceParts::MakeOutput makeOutput, std::function<void()> wakeUp,
        std::function<void(const QString &)> trouble);
    ~OutputControl();
    OutputControl(const OutputControl &) = delete;
    OutputControl &operator=(const OutputControl &) = delete;

    /// Begins a fresh stream with nothing queued: on the server if it answers, else silent.
    void start();
    /// Queues as much of `data` as fits and returns how much that was.
    qint64 write(const char *data, qint64 size);
    /// Bytes written but not heard yet.
    qint64 queuedBytes() const;
    void suspend();
    /// False when the stream could not go on; the engine then starts again.
    bool resume();
    void stop();
    /// Looks at the outputs: true when the engine must start again from the frame heard (the
    /// stream broke, or the sound server is back after a silent stretch).
    bool needsRestart();
    bool isSilent() const;
    void setStreamTitle(const QString &title);

private:
    AudioOutput *current() const;
    /// Makes and starts a server output; false when it failed at once.
    bool startServer();
    /// Plays on silently; `why` is what went wrong with the server.
    void fallBack(const QString &why);

    DeviceParts::MakeOutput m_makeOutput;
    std::function<void()> m_wakeUp;
    std::function<void(const QString &)> m_trouble;
    std::unique_ptr<AudioOutput> m_server; ///< playing, or connecting in the background
    std::unique_ptr<SilentAudioOutput> m_silent;
    bool m_silentNow = false;
    bool m_serverBack = false; ///< m_server answered while silent: its stream is ready and empty
    qint64 m_written = 0; ///< to the server's stream since start()
    QElapsedTimer m_connecting; ///< since the server's stream was started
    QElapsedTimer m_silentSince; ///< since the server was last found missing
    QTimer m_patience; ///< wakes the engine when the server has kept it waiting long enough
    QString m_title;
};
