// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toc.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <algorithm>

class FakeAudioOutput;

/// The test's side of the fake sound outputs: the engine makes and owns the outputs, the test
/// keeps this. It records every stream the outputs play, moves their play head and breaks them
/// on demand. Thread-safe: outputs call in on the engine's thread, the test on its own.
///
/// The play head moves only when the test says so (advance()), never with the clock, so a test
/// decides exactly what the listener has heard. A head told to go further than what has been
/// written goes on as soon as more is written, as if sound had arrived in time.
class FakeOutputControl
{
public:
    /// How much an output holds, in bytes: five and a bit frames, on purpose not a whole number
    /// of them.
    static constexpr qint64 DefaultCapacity = 5 * BytesPerFrame + 1000;

    explicit FakeOutputControl(qint64 capacity = DefaultCapacity);

    /// While set, start() fails as it does without a sound server.
    void setStartFails(bool fails);
    /// While set, resume() fails.
    void setResumeFails(bool fails);
    /// While set, start() neither fails nor gets ready: a server that never answers. Counted
    /// in startAttempts(); no stream is recorded.
    void setStartHangs(bool hangs);
    /// Breaks the stream playing now (the sound server went away) and wakes its engine.
    void failStream();
    /// Moves the playing stream's head `bytes` further, unless it is suspended, and wakes its
    /// engine; or does not, as a real head moves on between the output's requests.
    void advance(qint64 bytes, bool wakeEngine = true);
    void advanceFrames(int frames, bool wakeEngine = true);
    /// Returns once the thread the outputs were made on has handled everything sent to it before,
    /// the wake-ups of advance() and failStream() included. Does nothing before the first output.
    void waitForEngine();

    int startAttempts() const;
    int streamCount() const;
    /// Everything written to stream `index` (0: the first started), padding included.
    QByteArray written(int index) const;
    /// How much of stream `index` was heard.
    qint64 played(int index) const;
    /// Whether the stream playing now is suspended; false when none plays.
    bool isSuspended() const;

    // The outputs' side: each output attaches as it is made (on the engine's thread) and
    // detaches as it goes, which ends its streams.
    void attach(FakeAudioOutput *output);
    void detach(FakeAudioOutput *output);
    /// Whether a start hangs now; counts the attempt when it does.
    bool startHangs();
    /// Begins a stream for `output`: its index, or -1 when starting fails.
    int startStream(FakeAudioOutput *output);
    qint64 write(int stream, const char *data, qint64 size);
    qint64 queuedBytes(int stream) const;
    void suspend(int stream);
    bool resume(int stream);
    void stop(int stream);
    bool failed(int stream) const;

private:
    struct Stream
    {
        QByteArray data;
        qint64 target = 0; ///< how far the head has been told to go
        bool suspended = false;
        bool stopped = false;
        bool failed = false;
        FakeAudioOutput *output = nullptr;
        qint64 played() const { return std::min<qint64>(target, data.size()); }
        qint64 queued() const { return data.size() - played(); }
    };

    /// The stream that plays now, or -1 / nullptr; the caller holds m_mutex.
    int playingIndex() const;
    Stream *playing();
    /// Wakes the engine behind `stream`; the caller holds m_mutex, so the output stays alive.
    void wake(const Stream *stream) const;

    const qint64 m_capacity;
    mutable QMutex m_mutex;
    QList<Stream> m_streams;
    QPointer<QThread> m_engineThread;
    bool m_startFails = false;
    bool m_resumeFails = false;
    bool m_startHangs = false;
    int m_startAttempts = 0;
};
