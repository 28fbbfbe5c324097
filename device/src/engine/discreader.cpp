#include "discreader.h"

#include "cddrive.h"
#include "deemphasis.h"
#include "devicestate.h"
#include "discrules.h"

#include <QMutexLocker>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
// Frames read in one call: a third of a second, so a new position is heard soon after one read.
constexpr int ReadStepFrames = 25;
// How long the reader's owner waits for a thread stuck in a drive before leaving it to end on
// its own.
constexpr auto ThreadEndWait = std::chrono::milliseconds(200);
} // namespace

struct DiscReader::Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    bool quit = false;
    bool ended = false;
    std::function<void()> wakeUp;
    std::shared_ptr<DeviceState> state;

    std::shared_ptr<CdDrive> drive;
    Toc toc;
    int generation = 0;
    bool planned = false; ///< there is a position to read from
    bool planDone = false; ///< the audio from there has all been read
    int cursor = 0; ///< the next frame to read
    int runEnd = 0; ///< where the run of audio being read ends
    bool filling = false; ///< reading until the buffer is full
    std::deque<Piece> buffer;
    int bufferedFrames = 0;
    bool wanted = false; ///< the engine found the buffer empty
    Ejected ejectDone;
    bool ejectPending = false;
    bool busy = false;

    void setBusy(bool nowBusy)
    {
        if (busy == nowBusy)
            return;
        busy = nowBusy;
        QMutexLocker lock(&state->mutex);
        state->reading = nowBusy;
    }
    bool hasWork() const { return ejectPending || (planned && !planDone && filling); }
    /// Drops the buffer and whatever is in flight.
    void restart()
    {
        ++generation;
        buffer.clear();
        bufferedFrames = 0;
        planned = false;
        planDone = false;
        filling = false;
        wanted = false;
    }
    /// Moves on to the next run of audio once the read reaches the end of this one.
    void nextRun()
    {
        if (cursor < runEnd)
            return;
        const int from = runEnd < toc.leadOut ? playStart(toc, runEnd) : -1;
        if (from < 0) {
            planDone = true;
            return;
        }
        cursor = from;
        runEnd = audioEnd(toc, from);
    }
    void wake()
    {
        if (wanted && wakeUp) {
            wanted = false;
            wakeUp();
        }
    }
};

namespace {
/// Runs the frames of `sound` from pre-emphasised tracks through `filter`; `active` says whether
/// the frame before went through it.
void deemphasise(
    const Toc &toc, int firstFrame, QByteArray &sound, Deemphasis &filter, bool &active)
{
    const int count = int(sound.size() / BytesPerFrame);
    for (int i = 0; i < count; ++i) {
        const bool emphasised = toc.tracks.at(trackIndexAt(toc, firstFrame + i)).preEmphasis;
        if (emphasised && !active)
            filter.reset(); // a new stretch: nothing before it belongs to the filter
        active = emphasised;
        if (emphasised) {
            auto *samples = reinterpret_cast<qint16 *>(sound.data() + qsizetype(i) * BytesPerFrame);
            filter.process(samples, BytesPerFrame / 4);
        }
    }
}
} // namespace

DiscReader::DiscReader(std::function<void()> wakeUp, std::shared_ptr<DeviceState> state)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->wakeUp = std::move(wakeUp);
    m_shared->state = std::move(state);
    std::thread(&DiscReader::run, m_shared).detach();
}

DiscReader::~DiscReader()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->quit = true;
    m_shared->wakeUp = nullptr;
    m_shared->ejectDone = nullptr;
    m_shared->restart();
    m_shared->setBusy(false);
    m_shared->changed.notify_all();
    // A thread stuck in the drive is not waited for: it ends with the read, on its own.
    m_shared->changed.wait_for(lock, ThreadEndWait, [this] { return m_shared->ended; });
}

void DiscReader::setDrive(std::shared_ptr<CdDrive> drive, const Toc &toc)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->restart();
    m_shared->drive = std::move(drive);
    m_shared->toc = toc;
}

void DiscReader::readFrom(int frame)
{
    Shared &s = *m_shared;
    std::lock_guard lock(s.mutex);
    if (!s.drive)
        return;
    const int next = !s.buffer.empty() ? s.buffer.front().frame : s.planDone ? -1 : s.cursor;
    if (s.planned && next == frame)
        return; // what is buffered starts there already
    s.restart();
    s.planned = true;
    s.cursor = frame;
    s.runEnd = audioEnd(s.toc, frame);
    s.filling = true;
    s.setBusy(true);
    s.changed.notify_all();
}

void DiscReader::stopReading()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->restart();
}

bool DiscReader::take(Piece *piece)
{
    Shared &s = *m_shared;
    std::lock_guard lock(s.mutex);
    if (s.buffer.empty()) {
        s.wanted = true;
        return false;
    }
    *piece = std::move(s.buffer.front());
    s.buffer.pop_front();
    s.bufferedFrames -= int(piece->sound.size() / BytesPerFrame);
    if (!s.filling && s.planned && !s.planDone && s.bufferedFrames <= BufferFrames - RefillFrames) {
        s.filling = true;
        s.setBusy(true);
        s.changed.notify_all();
    }
    return true;
}

bool DiscReader::finished() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->planned && m_shared->planDone && m_shared->buffer.empty();
}

void DiscReader::eject(Ejected done)
{
    Shared &s = *m_shared;
    std::lock_guard lock(s.mutex);
    s.restart();
    s.ejectDone = std::move(done);
    s.ejectPending = true;
    s.setBusy(true);
    s.changed.notify_all();
}

void DiscReader::run(const std::shared_ptr<Shared> &shared)
{
    Shared &s = *shared;
    Deemphasis filter;
    bool filtering = false;
    int filterGeneration = -1;
    std::unique_lock lock(s.mutex);
    while (!s.quit) {
        if (s.ejectPending) {
            s.ejectPending = false;
            const std::shared_ptr<CdDrive> drive = s.drive;
            lock.unlock();
            const bool opened = drive && drive->eject();
            const Toc toc = drive ? drive->toc() : Toc {};
            lock.lock();
            if (s.ejectDone && drive == s.drive)
                std::exchange(s.ejectDone, nullptr)(opened, toc);
            continue;
        }
        if (!s.hasWork()) {
            s.setBusy(false);
            s.changed.wait(lock, [&s] { return s.quit || s.hasWork(); });
            continue;
        }
        const int generation = s.generation;
        const int frame = s.cursor;
        const int count = std::min(ReadStepFrames, s.runEnd - frame);
        const std::shared_ptr<CdDrive> drive = s.drive;
        const Toc toc = s.toc;
        lock.unlock();

        Piece piece {frame, QByteArray(qsizetype(count) * BytesPerFrame, Qt::Uninitialized)};
        // A frame that cannot be read comes back silent; playback goes on either way.
        drive->readAudio(frame, count, piece.sound.data());
        if (generation != filterGeneration) {
            filterGeneration = generation;
            filtering = false; // a new position: nothing before it belongs to the filter
        }
        deemphasise(toc, frame, piece.sound, filter, filtering);

        lock.lock();
        if (generation != s.generation)
            continue; // read for a position given up meanwhile
        s.cursor += count;
        s.nextRun();
        s.bufferedFrames += count;
        s.buffer.push_back(std::move(piece));
        if (s.bufferedFrames >= BufferFrames)
            s.filling = false;
        s.wake();
    }
    s.ended = true;
    s.changed.notify_all();
}
