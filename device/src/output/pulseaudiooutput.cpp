// SPDX-License-Identifier: GPL-3.0-or-later
#include "pulseaudiooutput.h"

#include "pulselibrary.h"
#include "toc.h"

#include <QLoggingCategory>

#include <pulse/timeval.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPulse, "spindeck.pulse", QtWarningMsg)

namespace {
const PulseLibrary &pulse()
{
    return PulseLibrary::get();
}

constexpr pa_sample_spec CdSampleSpec = {PA_SAMPLE_S16LE, SampleRate, 2};
constexpr qint64 BytesPerSampleFrame = 4;
// The whole latency, the sink's share included: enough to ride out a busy moment of the
// engine's thread.
constexpr quint32 TargetBufferBytes = SampleRate * BytesPerSampleFrame * 3 / 10;
// How much room the server waits for before it asks for more, so how often the engine wakes:
// left to the server, it asks every 20 ms. Asking every 100 ms (the sink then keeps 50 ms) also
// wakes libpulse's thread a third as often as every 75 ms does (measured: 14 against 45 a
// second).
constexpr quint32 RequestBytes = TargetBufferBytes / 3;
// A missing server fails at once (its socket is not there); a hung one must not hold the
// engine's thread for long.
constexpr pa_usec_t StartTimeoutUs = 1500 * PA_USEC_PER_MSEC;

class Locker
{
public:
    explicit Locker(pa_threaded_mainloop *mainloop)
        : m_mainloop(mainloop)
    {
        pulse().threaded_mainloop_lock(m_mainloop);
    }
    ~Locker() { pulse().threaded_mainloop_unlock(m_mainloop); }
    Locker(const Locker &) = delete;
    Locker &operator=(const Locker &) = delete;

private:
    pa_threaded_mainloop *m_mainloop;
};

struct ProplistDeleter
{
    void operator()(pa_proplist *proplist) const { pulse().proplist_free(proplist); }
};
using Proplist = std::unique_ptr<pa_proplist, ProplistDeleter>;

Proplist proplist(std::initializer_list<std::pair<const char *, QString>> entries)
{
    Proplist list(pulse().proplist_new());
    for (const auto &[key, value] : entries)
        pulse().proplist_sets(list.get(), key, value.toUtf8().constData());
    return list;
}

void forget(pa_operation *operation)
{
    if (operation)
        pulse().operation_unref(operation);
}

QString contextError(pa_context *context)
{
    return QString::fromUtf8(pulse().strerror(pulse().context_errno(context)));
}

qint64 floorToFrame(qint64 bytes)
{
    return bytes / BytesPerSampleFrame * BytesPerSampleFrame;
}
} // namespace

void PulseAudioOutput::MainloopDeleter::operator()(pa_threaded_mainloop *mainloop) const
{
    pulse().threaded_mainloop_stop(mainloop);
    pulse().threaded_mainloop_free(mainloop);
}

void PulseAudioOutput::ContextDeleter::operator()(pa_context *context) const
{
    pulse().context_set_state_callback(context, nullptr, nullptr);
    pulse().context_disconnect(context);
    pulse().context_unref(context);
}

void PulseAudioOutput::StreamDeleter::operator()(pa_stream *stream) const
{
    pulse().stream_set_state_callback(stream, nullptr, nullptr);
    pulse().stream_set_write_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pulse().stream_get_state(stream)))
        pulse().stream_disconnect(stream);
    pulse().stream_unref(stream);
}

PulseAudioOutput::PulseAudioOutput()
    : PulseAudioOutput(Identity())
{ }

PulseAudioOutput::PulseAudioOutput(Identity identity, QString server)
    : m_identity(std::move(identity))
    , m_server(std::move(server))
    , m_title(m_identity.applicationName)
{ }

PulseAudioOutput::~PulseAudioOutput()
{
    if (!m_mainloop)
        return;
    {
        // Once no callback can reach us, the client thread is stopped and the handles go
        // without it.
        Locker lock(m_mainloop.get());
        disarmDeadline();
        if (m_stream) {
            pulse().stream_set_state_callback(m_stream.get(), nullptr, nullptr);
            pulse().stream_set_write_callback(m_stream.get(), nullptr, nullptr);
        }
        if (m_context)
            pulse().context_set_state_callback(m_context.get(), nullptr, nullptr);
    }
    pulse().threaded_mainloop_stop(m_mainloop.get());
    m_stream.reset();
    m_context.reset();
}

bool PulseAudioOutput::start()
{
    stop();
    m_failed = false;
    if (!m_mainloop) {
        QString why;
        if (!PulseLibrary::open(&why)) {
            m_errorString
                = QStringLiteral("The sound server's client library is missing: %1").arg(why);
            m_failed = true;
            return false;
        }
        m_mainloop.reset(pulse().threaded_mainloop_new());
        if (!m_mainloop || pulse().threaded_mainloop_start(m_mainloop.get()) < 0) {
            m_mainloop.reset();
            m_errorString = QStringLiteral("The sound server's client could not be started");
            m_failed = true;
            return false;
        }
    }
    Locker lock(m_mainloop.get());
    m_errorString.clear();
    m_wanted = true;
    if (m_stream && !PA_STREAM_IS_GOOD(pulse().stream_get_state(m_stream.get()))) {
        m_ready = false;
        m_stream.reset();
    }
    if (m_stream) {
        // The stream stop() kept, on its way or ready while no one wanted it.
        if (pulse().stream_get_state(m_stream.get()) == PA_STREAM_READY)
            takeReadyStream(m_stream.get());
    } else {
        const bool begun
            = m_context && pulse().context_get_state(m_context.get()) == PA_CONTEXT_READY
            ? openStream()
            : connectContext();
        if (!begun) {
            m_wanted = false;
            m_failed = true;
            qCInfo(lcPulse) << "no sound output:" << m_errorString;
            return false;
        }
    }
    if (!m_ready)
        armDeadline();
    return true;
}

bool PulseAudioOutput::connectContext()
{
    m_context.reset();
    pa_mainloop_api *api = pulse().threaded_mainloop_get_api(m_mainloop.get());
    const Proplist props = proplist({{PA_PROP_APPLICATION_NAME, m_identity.applicationName},
        {PA_PROP_APPLICATION_ID, m_identity.applicationId},
        {PA_PROP_APPLICATION_ICON_NAME, m_identity.iconName},
        {"application.desktop", m_identity.desktopEntry}});
    m_context.reset(pulse().context_new_with_proplist(
        api, m_identity.applicationName.toUtf8().constData(), props.get()));
    if (!m_context) {
        setError(QStringLiteral("The sound server's client could not be set up"));
        return false;
    }
    pulse().context_set_state_callback(m_context.get(), &PulseAudioOutput::onContextState, this);
    // Starting a sound server is the desktop's business, never a CD player's. A missing server
    // fails here at once (its socket is not there); the rest of the connection goes on in the
    // background.
    const QByteArray server = m_server.toUtf8();
    if (pulse().context_connect(m_context.get(), m_server.isEmpty() ? nullptr : server.constData(),
            PA_CONTEXT_NOAUTOSPAWN, nullptr)
        < 0) {
        setError(
            QStringLiteral("Cannot reach the sound server: %1").arg(contextError(m_context.get())));
        m_context.reset();
        return false;
    }
    return true;
}

bool PulseAudioOutput::openStream()
{
    const Proplist props
        = proplist({{PA_PROP_MEDIA_ROLE, m_identity.role}, {PA_PROP_MEDIA_NAME, m_title}});
    pa_channel_map channels;
    pulse().channel_map_init_stereo(&channels);
    m_stream.reset(pulse().stream_new_with_proplist(
        m_context.get(), m_title.toUtf8().constData(), &CdSampleSpec, &channels, props.get()));
    if (!m_stream) {
        setError(QStringLiteral("The sound server refused a stream: %1")
                     .arg(contextError(m_context.get())));
        return false;
    }
    pulse().stream_set_state_callback(m_stream.get(), &PulseAudioOutput::onStreamState, this);
    pulse().stream_set_write_callback(m_stream.get(), &PulseAudioOutput::onWriteRequest, this);

    pa_buffer_attr buffer;
    buffer.maxlength = quint32(-1);
    buffer.tlength = TargetBufferBytes;
    buffer.prebuf = quint32(-1); // all of tlength, also after an underrun
    buffer.minreq = RequestBytes;
    buffer.fragsize = quint32(-1);
    // No volume of ours: the server restores what the user chose for the player.
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING
        | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pulse().stream_connect_playback(m_stream.get(), nullptr, &buffer, flags, nullptr, nullptr)
        < 0) {
        setError(QStringLiteral("The sound server refused a stream: %1")
                     .arg(contextError(m_context.get())));
        m_stream.reset();
        return false;
    }
    return true;
}

void PulseAudioOutput::armDeadline()
{
    disarmDeadline();
    if (m_context)
        m_deadline = pulse().context_rttime_new(m_context.get(),
            pulse().rtclock_now() + StartTimeoutUs, &PulseAudioOutput::onDeadline, this);
}

void PulseAudioOutput::disarmDeadline()
{
    if (m_deadline)
        pulse().threaded_mainloop_get_api(m_mainloop.get())->time_free(m_deadline);
    m_deadline = nullptr;
}

qint64 PulseAudioOutput::write(const char *data, qint64 size)
{
    // Until ready, the stream may still be being set up on the client thread.
    if (!m_ready || m_failed)
        return 0;
    Locker lock(m_mainloop.get());
    const size_t writable = pulse().stream_writable_size(m_stream.get());
    if (writable == size_t(-1))
        return 0;
    const qint64 count = floorToFrame(std::min(size, qint64(writable)));
    if (count <= 0)
        return 0;
    if (pulse().stream_write(m_stream.get(), data, size_t(count), nullptr, 0, PA_SEEK_RELATIVE)
        < 0) {
        fail(contextError(m_context.get()));
        return 0;
    }
    m_written += count;
    // A full buffer starts the stream even when the server granted more prefill than it lets
    // us write.
    if (!m_prefilled
        && (m_written >= m_prefillBytes || pulse().stream_writable_size(m_stream.get()) == 0)) {
        m_prefilled = true;
        if (!m_suspended)
            cork(false);
    }
    return count;
}

qint64 PulseAudioOutput::queuedBytes() const
{
    if (!m_ready)
        return m_written - m_heard;
    Locker lock(m_mainloop.get());
    // Interpolated from the server's last timing report: no round trip. It counts the sink's
    // own latency, so what it calls played is what is heard.
    // Without a report (none yet, or the stream broke) the last answer stands: the engine goes
    // on from there after a failure.
    pa_usec_t played = 0;
    if (pulse().stream_get_time(m_stream.get(), &played) == 0)
        m_heard = std::min(m_written, qint64(pulse().usec_to_bytes(played, &CdSampleSpec)));
    return m_written - m_heard;
}

void PulseAudioOutput::suspend()
{
    // The cork is all it takes: the server takes back what the sink had mixed ahead of it into
    // the stream, so the uncork goes on at the sample where the sound stopped. Flushing and
    // writing again from the position heard would add that position's error (the timing report
    // is a few frames off the server's read index once corked).
    m_suspended = true;
    if (m_ready && !m_failed) {
        Locker lock(m_mainloop.get());
        cork(true);
    }
}

bool PulseAudioOutput::resume()
{
    if (!m_mainloop || m_failed)
        return false;
    Locker lock(m_mainloop.get());
    if (!m_wanted)
        return false;
    // A stream still connecting starts when its prefill is written, as any other.
    m_suspended = false;
    if (m_ready && m_prefilled)
        cork(false);
    return true;
}

void PulseAudioOutput::stop()
{
    if (!m_mainloop)
        return;
    Locker lock(m_mainloop.get());
    m_wanted = false;
    disarmDeadline();
    m_suspended = false;
    if (keepsStream())
        return;
    m_ready = false;
    // Nothing of it is to be heard any more, not even what the server still holds.
    if (m_stream && PA_STREAM_IS_GOOD(pulse().stream_get_state(m_stream.get())))
        forget(pulse().stream_flush(m_stream.get(), nullptr, nullptr));
    m_stream.reset();
    m_written = 0;
    m_heard = 0;
    m_prefilled = false;
    m_suspended = false;
}

bool PulseAudioOutput::keepsStream() const
{
    // A stream nothing was written to is still corked and silent: the next start takes it as
    // it is. Every stream made costs the server, PipeWire's session manager above all, and a
    // burst of commands (a held key, a seek before the stream is up) would otherwise make and
    // unmake one each, faster than the server can set them up.
    return m_stream && m_written == 0 && !m_failed
        && PA_STREAM_IS_GOOD(pulse().stream_get_state(m_stream.get())) && m_context
        && PA_CONTEXT_IS_GOOD(pulse().context_get_state(m_context.get()));
}

QString PulseAudioOutput::errorString() const
{
    if (!m_mainloop)
        return m_errorString;
    Locker lock(m_mainloop.get());
    return m_errorString;
}

void PulseAudioOutput::setStreamTitle(const QString &title)
{
    const QString name = title.isEmpty() ? m_identity.applicationName : title;
    if (!m_mainloop) {
        m_title = name;
        return;
    }
    // The client thread names a stream it opens by it.
    Locker lock(m_mainloop.get());
    m_title = name;
    if (!m_stream || m_failed)
        return;
    const Proplist props = proplist({{PA_PROP_MEDIA_NAME, m_title}});
    forget(pulse().stream_proplist_update(
        m_stream.get(), PA_UPDATE_REPLACE, props.get(), nullptr, nullptr));
}

void PulseAudioOutput::cork(bool corked)
{
    forget(pulse().stream_cork(m_stream.get(), corked ? 1 : 0, nullptr, nullptr));
}

void PulseAudioOutput::setError(const QString &reason)
{
    if (m_errorString.isEmpty())
        m_errorString = reason;
}

void PulseAudioOutput::fail(const QString &reason)
{
    if (m_failed.exchange(true))
        return;
    setError(reason);
    qCInfo(lcPulse) << "sound output broke:" << reason;
    wakeUp();
}

void PulseAudioOutput::onContextState(pa_context *context, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    const pa_context_state_t state = pulse().context_get_state(context);
    if (!output->m_wanted)
        return;
    if (!PA_CONTEXT_IS_GOOD(state))
        output->fail(
            QStringLiteral("Cannot reach the sound server: %1").arg(contextError(context)));
    else if (state == PA_CONTEXT_READY && !output->m_stream && !output->openStream())
        output->fail(output->m_errorString);
}

void PulseAudioOutput::onStreamState(pa_stream *stream, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    if (!output->m_wanted)
        return;
    const pa_stream_state_t state = pulse().stream_get_state(stream);
    if (!PA_STREAM_IS_GOOD(state)) {
        output->fail(QStringLiteral("The sound stream broke: %1")
                         .arg(contextError(pulse().stream_get_context(stream))));
        return;
    }
    if (state == PA_STREAM_READY && !output->m_ready)
        output->takeReadyStream(stream);
    output->wakeUp();
}

void PulseAudioOutput::takeReadyStream(pa_stream *stream)
{
    disarmDeadline();
    const pa_buffer_attr *granted = pulse().stream_get_buffer_attr(stream);
    m_prefillBytes = granted && granted->prebuf > 0 ? granted->prebuf : TargetBufferBytes;
    if (granted)
        qCDebug(lcPulse) << "stream ready: tlength" << granted->tlength << "prebuf"
                         << granted->prebuf << "minreq" << granted->minreq << "maxlength"
                         << granted->maxlength;
    m_ready = true;
}

void PulseAudioOutput::onWriteRequest(pa_stream *, size_t, void *self)
{
    static_cast<PulseAudioOutput *>(self)->wakeUp();
}

void PulseAudioOutput::onDeadline(
    pa_mainloop_api *api, pa_time_event *event, const struct timeval *, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    api->time_free(event);
    output->m_deadline = nullptr;
    if (output->m_wanted && !output->m_ready)
        output->fail(QStringLiteral("The sound server did not answer"));
}
