// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakeoutputcontrol.h"

#include "fakeaudiooutput.h"

#include <QMutexLocker>

// Keeps a list of streams that only grows, and gives the outputs positions in it as stream
// numbers. Written bytes are appended to a stream, advance() raises the target of its play head,
// and what was heard or is still queued is worked out from the two. Stopped streams stay in the
// list, so their sound can still be read afterwards. One mutex guards all of this, and wake-ups
// are sent while it is held.
FakeOutputControl::FakeOutputControl(qint64 capacity)
    : m_capacity(capacity)
{ }

void FakeOutputControl::setStartFails(bool fails)
{
    QMutexLocker lock(&m_mutex);
    m_startFails = fails;
}

void FakeOutputControl::setResumeFails(bool fails)
{
    QMutexLocker lock(&m_mutex);
    m_resumeFails = fails;
}

void FakeOutputControl::setStartHangs(bool hangs)
{
    QMutexLocker lock(&m_mutex);
    m_startHangs = hangs;
}

bool FakeOutputControl::startHangs()
{
    QMutexLocker lock(&m_mutex);
    // Counted here because a hanging start never gets to startStream(), which counts the others.
    if (m_startHangs)
        ++m_startAttempts;
    return m_startHangs;
}

void FakeOutputControl::failStream()
{
    QMutexLocker lock(&m_mutex);
    if (Stream *stream = playing()) {
        // Marked before the wake-up, so the engine finds the stream failed when it looks.
        stream->failed = true;
        wake(stream);
    }
}

void FakeOutputControl::advance(qint64 bytes, bool wakeEngine)
{
    QMutexLocker lock(&m_mutex);
    Stream *stream = playing();
    // An advance during a suspend is dropped, not saved up for the resume.
    if (!stream || stream->suspended)
        return;
    // The target may pass the end of the data: with 1000 bytes written and a target of 3000, 1000
    // count as played, and writing 500 more makes that 1500 at once.
    stream->target += bytes;
    if (wakeEngine)
        wake(stream);
}

void FakeOutputControl::advanceFrames(int frames, bool wakeEngine)
{
    advance(qint64(frames) * BytesPerFrame, wakeEngine);
}

void FakeOutputControl::waitForEngine()
{
    QThread *thread = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        // Only the pointer is fetched under the lock. Holding the mutex through the blocking call
        // below would deadlock with an engine that calls into the control while handling its
        // events.
        thread = m_engineThread.data();
    }
    // A thread that is not running would never handle the probe, and the call would block for
    // good.
    if (!thread || !thread->isRunning())
        return;
    // Events reach a thread in the order they were sent: once this one is handled, so is every
    // wake-up before it.
    auto *probe = new QObject;
    // The probe has to live on the engine's thread for the call to be queued there. For the same
    // reason this must not be called from that thread, which would wait for itself.
    probe->moveToThread(thread);
    QMetaObject::invokeMethod(
        probe, [probe] { probe->deleteLater(); }, Qt::BlockingQueuedConnection);
}

int FakeOutputControl::startAttempts() const
{
    QMutexLocker lock(&m_mutex);
    return m_startAttempts;
}

int FakeOutputControl::streamCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_streams.size());
}

QByteArray FakeOutputControl::written(int index) const
{
    QMutexLocker lock(&m_mutex);
    // An index without a stream gives an empty default one, so the result is empty here and 0 in
    // played().
    return m_streams.value(index).data;
}

qint64 FakeOutputControl::played(int index) const
{
    QMutexLocker lock(&m_mutex);
    return m_streams.value(index).played();
}

bool FakeOutputControl::isSuspended() const
{
    QMutexLocker lock(&m_mutex);
    const int stream = playingIndex();
    return stream >= 0 && m_streams.at(stream).suspended;
}

void FakeOutputControl::attach(FakeAudioOutput *output)
{
    Q_UNUSED(output);
    QMutexLocker lock(&m_mutex);
    // The latest output made decides which thread waitForEngine() waits for.
    m_engineThread = QThread::currentThread();
}

void FakeOutputControl::detach(FakeAudioOutput *output)
{
    // A stream ends with its output.
    QMutexLocker lock(&m_mutex);
    // An output may have begun several streams. Each one lets go of its pointer, so wake() cannot
    // reach an output that is gone.
    for (Stream &stream : m_streams) {
        if (stream.output == output) {
            stream.output = nullptr;
            stream.stopped = true;
        }
    }
}

int FakeOutputControl::startStream(FakeAudioOutput *output)
{
    QMutexLocker lock(&m_mutex);
    // Counted before the failure check, so failed starts are included.
    ++m_startAttempts;
    if (m_startFails)
        return -1;
    Stream stream;
    stream.output = output;
    m_streams.append(stream);
    // Streams are never removed, so the index stays good for the life of the control.
    return int(m_streams.size()) - 1;
}

qint64 FakeOutputControl::write(int stream, const char *data, qint64 size)
{
    QMutexLocker lock(&m_mutex);
    Stream &s = m_streams[stream];
    if (s.stopped || s.failed)
        return 0;
    // Only sound not yet heard takes up room: with a capacity of 1000 and 800 queued, an offer of
    // 500 has 200 taken.
    const qint64 taken = std::min(size, m_capacity - s.queued());
    s.data.append(data, taken);
    return taken;
}

qint64 FakeOutputControl::queuedBytes(int stream) const
{
    QMutexLocker lock(&m_mutex);
    return m_streams.at(stream).queued();
}

void FakeOutputControl::suspend(int stream)
{
    QMutexLocker lock(&m_mutex);
    m_streams[stream].suspended = true;
}

bool FakeOutputControl::resume(int stream)
{
    QMutexLocker lock(&m_mutex);
    Stream &s = m_streams[stream];
    // A failed resume leaves the stream suspended, so its head still does not move.
    if (m_resumeFails || s.failed)
        return false;
    s.suspended = false;
    return true;
}

void FakeOutputControl::stop(int stream)
{
    QMutexLocker lock(&m_mutex);
    m_streams[stream].stopped = true;
}

bool FakeOutputControl::failed(int stream) const
{
    QMutexLocker lock(&m_mutex);
    return m_streams.at(stream).failed;
}

int FakeOutputControl::playingIndex() const
{
    // Only the latest stream can play: an engine that left an older one open is not helped.
    return !m_streams.isEmpty() && !m_streams.last().stopped ? int(m_streams.size()) - 1 : -1;
}

FakeOutputControl::Stream *FakeOutputControl::playing()
{
    const int stream = playingIndex();
    // Points into the list, so it holds only while the mutex is held; a new stream may move the
    // others.
    return stream < 0 ? nullptr : &m_streams[stream];
}

void FakeOutputControl::wake(const Stream *stream) const
{
    // Runs with the mutex held, which is not recursive: a wake-up that called straight back into
    // the control on this thread would deadlock.
    if (stream->output)
        stream->output->wake();
}
