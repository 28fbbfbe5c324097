// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "applicationid.h"
#include "audiooutput.h"

#include <QString>

#include <atomic>
#include <memory>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;

/// The desktop's sound server (PulseAudio, or PipeWire through its PulseAudio service), through
/// libpulse's asynchronous API on a client thread of its own.
///
/// Never waits for the server: start() begins connecting (the context, then the stream) and
/// returns; the stream takes sound once ready(). A server that has not made the stream ready
/// within 1.5 s of start() has failed. The context is kept from one stream to the next.
///
/// Wakes the engine whenever the server asks for sound (every 100 ms while playing), when the
/// stream becomes ready, and when it changes state or breaks; write() never takes more than the
/// server asked for. The
/// buffer holds about 300 ms, the sink's share included. A stream starts corked and is uncorked
/// once the server has the prefill it asks for, so that it begins with its first sound at hand;
/// the end of the sound must be padded with silence up to that much. The stream's volume is
/// never set: the server keeps the user's.
class PulseAudioOutput : public AudioOutput
{
public:
    /// How the player shows in the desktop's volume control and how the server remembers its
    /// volume.
    struct Identity
    {
        QString applicationName = QStringLiteral("Velmora cd-player");
        /// The key under which the server remembers the volume: kept short as it always was, so
        /// that users keep theirs.
        QString applicationId = QStringLiteral("spindeck");
        QString iconName = QString::fromLatin1(ApplicationId);
        QString desktopEntry = QString::fromLatin1(ApplicationId); ///< without ".desktop"
        QString role = QStringLiteral("music");
    };

    /// The player, on the desktop's own server.
    PulseAudioOutput();
    /// `server` as libpulse spells it ("unix:/run/user/1000/pulse/native"); empty for the
    /// desktop's own.
    explicit PulseAudioOutput(Identity identity, QString server = {});
    ~PulseAudioOutput() override;

    PulseAudioOutput(const PulseAudioOutput &) = delete;
    PulseAudioOutput &operator=(const PulseAudioOutput &) = delete;

    bool start() override;
    bool ready() const override { return m_ready.load(); }
    qint64 write(const char *data, qint64 size) override;
    qint64 queuedBytes() const override;
    void suspend() override;
    bool resume() override;
    void stop() override;
    bool failed() const override { return m_failed.load(); }
    QString errorString() const override;
    /// Shown as the stream's name (media.name); the application's name until set.
    void setStreamTitle(const QString &title) override;

private:
    struct MainloopDeleter
    {
        void operator()(pa_threaded_mainloop *mainloop) const;
    };
    struct ContextDeleter
    {
        void operator()(pa_context *context) const;
    };
    struct StreamDeleter
    {
        void operator()(pa_stream *stream) const;
    };

    // Under the client thread's lock: each starts its step and returns; the state callbacks go on.
    bool connectContext();
    bool openStream();
    void armDeadline();
    void disarmDeadline();
    void cork(bool corked);
    bool keepsStream() const;
    void takeReadyStream(pa_stream *stream);
    void fail(const QString &reason);
    void setError(const QString &reason);

    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onWriteRequest(pa_stream *stream, size_t bytes, void *self);
    static void onDeadline(
        pa_mainloop_api *api, pa_time_event *event, const struct timeval *, void *self);

    const Identity m_identity;
    const QString m_server;
    QString m_title; ///< under the client thread's lock once it runs

    std::unique_ptr<pa_threaded_mainloop, MainloopDeleter> m_mainloop;
    std::unique_ptr<pa_context, ContextDeleter> m_context;
    std::unique_ptr<pa_stream, StreamDeleter> m_stream;

    // Under the client thread's lock.
    QString m_errorString;
    pa_time_event *m_deadline = nullptr; ///< while a started stream is not ready
    bool m_wanted = false; ///< a stream was started and not stopped: its trouble is a failure
    qint64 m_prefillBytes = 0;

    std::atomic<bool> m_failed = false;
    std::atomic<bool> m_ready = false;
    // The engine's thread only.
    qint64 m_written = 0;
    mutable qint64 m_heard = 0; ///< the last position the server's timing gave
    bool m_prefilled = false;
    bool m_suspended = false;
};
