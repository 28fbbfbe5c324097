#include "sinkaudiooutput.h"

#include "toc.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

namespace {
// With PulseAudio's default (~145 ms) the server stops asking for data for a second or more
// right after the start; asking for 400 ms gets a steady stream with ~220 ms queued.
constexpr qsizetype RequestedBufferBytes = SampleRate * 4 * 2 / 5;

QAudioFormat cdFormat()
{
    QAudioFormat format;
    format.setSampleRate(SampleRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}
} // namespace

SinkAudioOutput::SinkAudioOutput()
{
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(20);
    m_tick.callOnTimeout([this] { wakeUp(); });
}

SinkAudioOutput::~SinkAudioOutput()
{
    stop();
}

bool SinkAudioOutput::start()
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        m_errorString = QStringLiteral("No sound output is available");
        return false;
    }
    if (!device.isFormatSupported(cdFormat())) {
        m_errorString = QStringLiteral("The sound output cannot play CD audio");
        return false;
    }
    m_sink = std::make_unique<QAudioSink>(device, cdFormat());
    m_sink->setBufferSize(RequestedBufferBytes);
    m_io = m_sink->start();
    if (!m_io || m_sink->error() != QAudio::NoError) {
        m_errorString = QStringLiteral("The sound output could not be started");
        m_sink.reset();
        m_io = nullptr;
        return false;
    }
    m_errorString.clear();
    m_tick.start();
    return true;
}

qint64 SinkAudioOutput::write(const char *data, qint64 size)
{
    if (!m_io)
        return 0;
    // The sink's device takes more than it has room for; what is heard is only right when we
    // never give it more than bytesFree().
    const qint64 written = m_io->write(data, std::min(size, m_sink->bytesFree()));
    return written < 0 ? 0 : written;
}

qint64 SinkAudioOutput::bytesFree() const
{
    return m_sink ? m_sink->bytesFree() : 0;
}

qint64 SinkAudioOutput::queuedBytes() const
{
    return m_sink ? m_sink->bufferSize() - m_sink->bytesFree() : 0;
}

void SinkAudioOutput::suspend()
{
    if (m_sink)
        m_sink->suspend();
}

bool SinkAudioOutput::resume()
{
    if (!m_sink)
        return false;
    m_sink->resume();
    return m_sink->state() != QAudio::StoppedState && m_sink->error() == QAudio::NoError;
}

void SinkAudioOutput::stop()
{
    m_tick.stop();
    if (!m_sink)
        return;
    // reset() drops what is queued; stopping alone would let it play out first.
    m_sink->reset();
    m_sink->stop();
    m_sink.reset();
    m_io = nullptr;
}

bool SinkAudioOutput::failed() const
{
    return m_sink && m_sink->error() != QAudio::NoError && m_sink->error() != QAudio::UnderrunError;
}
