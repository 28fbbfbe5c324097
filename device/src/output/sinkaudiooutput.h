#pragma once

#include "audiooutput.h"

#include <QTimer>

#include <QAudioDevice>

#include <memory>

class QAudioSink;
class QIODevice;

/// The system's sound output (PulseAudio on Linux) through QAudioSink, in push mode.
class SinkAudioOutput : public AudioOutput
{
public:
    SinkAudioOutput();
    ~SinkAudioOutput() override;

    bool start() override;
    qint64 write(const char *data, qint64 size) override;
    qint64 bytesFree() const override;
    qint64 queuedBytes() const override;
    void suspend() override;
    bool resume() override;
    void stop() override;
    bool failed() const override;
    QString errorString() const override { return m_errorString; }

private:
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_io = nullptr; ///< owned by the sink
    QString m_errorString;
    // Asks the engine for more sound as a server's write requests would.
    QTimer m_tick;
};
