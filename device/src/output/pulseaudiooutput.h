#pragma once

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
/// Wakes the engine whenever the server asks for sound (every 100 ms while playing) and whenever
/// the stream changes state or breaks; write() never takes more than the server asked for. The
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
        QString applicationId = QStringLiteral("spindeck");
        QString iconName = QStringLiteral("spindeck");
        QString desktopEntry = QStringLiteral("spindeck"); ///< the .desktop file, without suffix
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
    qint64 write(const char *data, qint64 size) override;
    qint64 bytesFree() const override;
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

    bool connectContext();
    bool openStream();
    /// Waits on the client thread until `done` or the start's deadline; the lock is held once.
    template<typename Done>
    bool waitFor(Done done);
    void cork(bool corked);
    void fail(const QString &reason);
    void setError(const QString &reason);

    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onWriteRequest(pa_stream *stream, size_t bytes, void *self);
    static void onStartTimeout(
        pa_mainloop_api *api, pa_time_event *event, const struct timeval *, void *self);

    const Identity m_identity;
    const QString m_server;
    QString m_title;

    std::unique_ptr<pa_threaded_mainloop, MainloopDeleter> m_mainloop;
    std::unique_ptr<pa_context, ContextDeleter> m_context;
    std::unique_ptr<pa_stream, StreamDeleter> m_stream;

    // Under the client thread's lock.
    QString m_errorString;
    quint64 m_startDeadline = 0; ///< on libpulse's clock (pa_rtclock_now)
    bool m_startTimedOut = false;
    bool m_streaming = false; ///< a stream is up: its end is a failure, not start()'s business

    std::atomic<bool> m_failed = false;
    // The engine's thread only.
    qint64 m_written = 0;
    mutable qint64 m_heard = 0; ///< the last position the server's timing gave
    qint64 m_prefillBytes = 0;
    bool m_prefilled = false;
    bool m_suspended = false;
};
