// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "deviceparts.h"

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
/// It owns the fallback and the retry, as a state machine on its clock (state()):
/// - Connecting: the server's stream is being set up in the background (from the first start(),
///   not before). Ready, it is Server; refused, gone, or not ready within ConnectPatienceMs, the
///   disc plays on Silent while the connection goes on.
/// - Server: the server's stream plays. A stream that breaks before any sound reached it is
///   replaced by the silent clock without the engine noticing; one that breaks with sound
///   written asks the engine to start again (needsRestart()), on a new stream.
/// - Silent: the silent clock plays. The server is looked for again RetryMs after it was last
///   found missing, in the background; once it answers, ServerBack.
/// - ServerBack: the server's stream is ready and empty; needsRestart() asks the engine to start
///   again from the frame heard, and that start() makes it Server.
///
/// Threads: made, used and destroyed on the engine's thread; every member returns at once.
/// `wakeUp` is handed to the outputs, so it is called from their threads and must only schedule
/// work; `trouble` is called on the engine's thread with what went wrong with the sound server.
/// The state moves only in start() and needsRestart(), which the engine calls when woken.
class OutputControl
{
public:
    /// How long a stream may take to connect before the disc plays on without it.
    static constexpr int ConnectPatienceMs = 500;
    /// How often a missing sound server is looked for again.
    static constexpr int RetryMs = 1000;

    enum class State { Connecting, Server, Silent, ServerBack };

    /// `now` is the clock the patience and the retry are measured on (nanoseconds).
    OutputControl(DeviceParts::MakeOutput makeOutput, std::function<void()> wakeUp,
        std::function<void(const QString &)> trouble, DeviceParts::Clock now = {});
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
    /// Looks at the outputs and moves on: true when the engine must start again from the frame
    /// heard (the stream broke, or the sound server is back after a silent stretch).
    bool needsRestart();
    State state() const { return m_state; }
    void setStreamTitle(const QString &title);

private:
    AudioOutput *current() const;
    void enter(State state);
    /// Milliseconds on the clock since the state was entered.
    qint64 inStateMs() const;
    /// Makes (when there is none or it broke) and starts a server output, Connecting or Server;
    /// false when it failed at once, and then there is none.
    bool startServer();
    /// Plays on silently; `why` is what went wrong with the server.
    void fallBack(const QString &why);
    /// The next look for the server while Silent.
    void lookForServer();

    DeviceParts::MakeOutput m_makeOutput;
    std::function<void()> m_wakeUp;
    std::function<void(const QString &)> m_trouble;
    DeviceParts::Clock m_now;
    State m_state = State::Server;
    qint64 m_sinceNs = 0; ///< when m_state was entered
    bool m_warned = false; ///< the silent stretch was logged
    std::unique_ptr<AudioOutput> m_server; ///< playing, or connecting in the background
    std::unique_ptr<SilentAudioOutput> m_silent;
    qint64 m_written = 0; ///< to the server's stream since start()
    QTimer m_patience; ///< wakes the engine when the server has kept it waiting long enough
    QString m_title;
    QString m_startError; ///< why the last server output failed at once
};
