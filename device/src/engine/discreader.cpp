// SPDX-License-Identifier: GPL-3.0-or-later
#include "discreader.h"

#include "cddrive.h"
#include "concealment.h"
#include "deemphasis.h"
#include "devicestate.h"
#include "discrules.h"
#include "drivethreads.h"
#include "flaggedframes.h"
#include "scratchsearch.h"
#include "skipahead.h"

#include <QMutexLocker>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
// Frames read in one call: a third of a second, so a new position is heard soon after one read.
constexpr int ReadStepFrames = CdDrive::MaxReadFrames;
// A scratch is narrowed down only while its frames are further ahead of the engine than a failed
// read takes and this much more: the engine takes sound somewhat before the listener hears it.
constexpr int SearchMarginMs = 300;
// Reading on past a scratch comes first while the buffer holds less than this beyond a failed
// read's time: the music after a scratch matters more than the few frames beside it.
constexpr int SearchReserveMs = 2000;
// A drive that fails this fast (a scratch it does not retry, an image's missing data) has its
// scratches narrowed down before the engine plays them, even when it waits for them: that costs
// it less than the sound server keeps queued.
constexpr int QuickFailureMs = 20;

int framesToMs(int frames)
{
    return frames * 1000 / FramesPerSecond;
}

/// The bits of a piece's `unreadable` for its frames [first, first + count).
quint32 frameMask(int first, int count)
{
    static_assert(CdDrive::MaxReadFrames <= 32, "a piece's frames fit its mask");
    const quint32 bits = count >= 32 ? ~0U : (1U << count) - 1;
    return bits << first;
}
} // namespace

// Lock order: DiscReader::Shared::mutex, then DeviceState::mutex (setBusy()); no other lock is
// taken under either. The drive is called with neither held.
struct DiscReader::Shared
{
    std::mutex mutex; ///< guards every member below
    std::condition_variable changed;
    bool quit = false; ///< the owner is going: the thread reads nothing more and ends
    bool atDrive = false; ///< the thread is inside a request to the drive
    bool leftBehind = false; ///< the owner went without joining the thread (~DiscReader)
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
    bool lost = false; ///< the drive has no disc any more: nothing is read until a new position
    /// Scratches ahead in the buffer, their frames silent, narrowed down while there is time.
    std::deque<ScratchSearch> scratches;
    /// Flagged frames ahead in the buffer, read again while there is time.
    FlaggedFrames rereads;
    int failedReadMs = 0; ///< the longest a failed read of this drive took
    /// Where reading on goes past reads that fail more slowly than their sound lasts.
    SkipAhead skipAhead;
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
    bool wantsMore() const { return planned && !planDone && filling && !lost; }
    bool hasWork() const
    {
        return ejectPending || wantsMore() || !scratches.empty() || !rereads.isEmpty();
    }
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
        lost = false;
        scratches.clear();
        rereads.clear();
        skipAhead.reset();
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
    /// The first track's start at `frame` or after it, or the disc's end.
    int nextTrackStart(int frame) const
    {
        for (const TocTrack &track : toc.tracks) {
            if (track.start >= frame)
                return track.start;
        }
        return toc.leadOut;
    }
    /// Jumps over the frames ahead of the cursor that SkipAhead gives up unread: they go in as
    /// silence, a stretch to narrow down like a scratch, and the sound can play them while the
    /// next read is at the drive.
    void jumpAhead()
    {
        const int frames = skipAhead.jump({.bufferedFrames = bufferedFrames,
            .freeFrames = BufferFrames - bufferedFrames,
            .failedReadMs = failedReadMs,
            .aheadFrames = std::min(runEnd, nextTrackStart(cursor)) - cursor});
        if (frames <= 0)
            return;
        skipAhead.jumped();
        const int from = cursor;
        for (int at = from; at < from + frames; at += ReadStepFrames) {
            const int count = std::min(ReadStepFrames, from + frames - at);
            buffer.push_back({at, QByteArray(qsizetype(count) * BytesPerFrame, '\0'),
                frameMask(0, count), {}, {}});
        }
        bufferedFrames += frames;
        cursor += frames;
        failed(from, frames);
        nextRun();
        wake();
    }
    /// The frames to read on at the cursor.
    ScratchSearch::Probe readOnProbe() const
    {
        const int count = std::min(ReadStepFrames, runEnd - cursor);
        return {cursor, skipAhead.readFrames(count, nextTrackStart(cursor + 1) - cursor)};
    }
    /// How long the engine takes to reach `frame` from what is buffered; -1 when it took it.
    int msBefore(int frame) const
    {
        int frames = 0;
        for (const Piece &piece : buffer) {
            const int count = int(piece.sound.size() / BytesPerFrame);
            if (frame < piece.frame)
                break;
            if (frame < piece.frame + count)
                return framesToMs(frames + frame - piece.frame);
            frames += count;
        }
        return -1;
    }
    bool failsQuickly() const { return failedReadMs <= QuickFailureMs; }
    /// Whether a read at `frame` that fails could end before the engine gets there.
    bool timeToProbe(int frame) const
    {
        const int ms = msBefore(frame);
        return ms >= 0 && (failsQuickly() || ms > failedReadMs + SearchMarginMs);
    }
    /// Whether the engine is to wait for the buffer's first piece: a scratch in it is still being
    /// narrowed down, quickly.
    bool holdsFront() const
    {
        if (scratches.empty() || buffer.empty() || !failsQuickly())
            return false;
        const Piece &front = buffer.front();
        const ScratchSearch &scratch = scratches.front();
        return scratch.first() < front.frame + front.sound.size() / BytesPerFrame
            && front.frame < scratch.end();
    }
    /// Drops the scratches there is no time left to narrow down: their frames stay silent.
    void dropLateScratches()
    {
        for (auto scratch = scratches.begin(); scratch != scratches.end();) {
            if (!scratch->done() && !timeToProbe(scratch->next().frame))
                scratch->giveUpStart();
            if (scratch->done() || !timeToProbe(scratch->next().frame)) {
                scratch = scratches.erase(scratch);
                wake();
            } else
                ++scratch;
        }
    }
    /// Whether narrowing a scratch down comes before reading on.
    bool searchFirst() const
    {
        if (scratches.empty())
            return false;
        if (!wantsMore())
            return true;
        // Past the scratch first: until a read after it works, where it ends is unknown.
        if (scratches.back().end() == cursor)
            return false;
        return failsQuickly() || framesToMs(bufferedFrames) >= failedReadMs + SearchReserveMs;
    }
    /// Puts frames read into the pieces still buffered that hold them: in place of frames that
    /// could not be read, and byte by byte where they mend flagged ones. `errors`: their C2
    /// error pointers, empty for none.
    void patch(int frame, const QByteArray &sound, const QByteArray &errors)
    {
        const int count = int(sound.size() / BytesPerFrame);
        for (Piece &piece : buffer) {
            const int pieceCount = int(piece.sound.size() / BytesPerFrame);
            for (int at = std::max(frame, piece.frame);
                 at < std::min(frame + count, piece.frame + pieceCount); ++at)
                patchFrame(piece, at - piece.frame, sound, errors, at - frame);
        }
    }
    static void patchFrame(
        Piece &piece, int index, const QByteArray &sound, const QByteArray &errors, int from)
    {
        char *into = piece.sound.data() + qsizetype(index) * BytesPerFrame;
        const char *read = sound.constData() + qsizetype(from) * BytesPerFrame;
        const auto *readErrors = errors.isEmpty()
            ? nullptr
            : reinterpret_cast<const quint8 *>(errors.constData())
                + qsizetype(from) * CdDrive::C2BytesPerFrame;
        if ((piece.unreadable & frameMask(index, 1)) != 0) {
            std::memcpy(into, read, BytesPerFrame);
            piece.unreadable &= ~frameMask(index, 1);
            if (readErrors && anyFlagged({readErrors, CdDrive::C2BytesPerFrame})) {
                if (piece.errors.isEmpty())
                    piece.errors.fill('\0', piece.sound.size() / 8);
                std::memcpy(piece.errors.data() + qsizetype(index) * CdDrive::C2BytesPerFrame,
                    readErrors, CdDrive::C2BytesPerFrame);
            }
            return;
        }
        static const std::array<quint8, CdDrive::C2BytesPerFrame> Clear {};
        if (!piece.errors.isEmpty())
            mendWith(into,
                reinterpret_cast<quint8 *>(piece.errors.data())
                    + qsizetype(index) * CdDrive::C2BytesPerFrame,
                read, readErrors ? readErrors : Clear.data(), BytesPerFrame);
    }
    /// Whether reading flagged frames again comes before reading on: as for a scratch.
    bool rereadFirst() const
    {
        if (rereads.isEmpty())
            return false;
        return !wantsMore() || failsQuickly()
            || framesToMs(bufferedFrames) >= failedReadMs + SearchReserveMs;
    }
    /// Drops the rereads there is no time left for: their flagged samples are concealed.
    void dropLateRereads()
    {
        if (rereads.dropLate([this](int frame) { return !timeToProbe(frame); }))
            wake();
    }
    /// Whether a frame of [frame, frame + count) is flagged still in the buffer.
    bool stillFlagged(int frame, int count) const
    {
        for (const Piece &piece : buffer) {
            const int pieceCount = int(piece.sound.size() / BytesPerFrame);
            const int from = std::max(frame, piece.frame);
            const int to = std::min(frame + count, piece.frame + pieceCount);
            if (from < to && !piece.errors.isEmpty()
                && anyFlagged(QByteArrayView(piece.errors)
                                  .sliced(qsizetype(from - piece.frame) * CdDrive::C2BytesPerFrame,
                                      qsizetype(to - from) * CdDrive::C2BytesPerFrame)))
                return true;
        }
        return false;
    }
    /// What follows the buffer's first piece, as far as concealing it needs to know.
    void following(SoundChannel &left, SoundChannel &right) const
    {
        for (const Piece &piece : buffer) {
            if (left.size() >= Concealer::LookaheadSamples)
                break;
            const int frames = std::min(int(piece.sound.size() / BytesPerFrame),
                (Concealer::LookaheadSamples - left.size() + BytesPerFrame / 4 - 1)
                    / (BytesPerFrame / 4));
            const qsizetype bytes = qsizetype(frames) * BytesPerFrame;
            appendFrames(left, right, QByteArrayView(piece.sound).first(bytes),
                piece.errors.isEmpty() ? QByteArrayView()
                                       : QByteArrayView(piece.errors).first(bytes / 8),
                piece.unreadable);
        }
    }
    /// Whether the engine is to wait for the buffer's first piece: flagged frames in it are still
    /// being read again, on a drive that fails quickly (as for a scratch).
    bool rereadsFront() const
    {
        if (rereads.isEmpty() || buffer.empty() || !failsQuickly())
            return false;
        const Piece &front = buffer.front();
        return rereads.touches(front.frame, front.frame + int(front.sound.size() / BytesPerFrame));
    }
    /// Whether the engine is to wait for what follows the buffer's first piece: it ends in
    /// frames that could not be read, and where their silence ends is known at once.
    bool holdsSilenceEnd() const
    {
        if (buffer.size() != 1 || !wantsMore() || !failsQuickly())
            return false;
        const Piece &front = buffer.front();
        const int count = int(front.sound.size() / BytesPerFrame);
        return (front.unreadable & frameMask(count - 1, 1)) != 0;
    }
    /// Notes that the read of [frame, frame + count) failed: a scratch to narrow down, or more
    /// of the one found just before.
    void failed(int frame, int count)
    {
        if (!scratches.empty() && !scratches.back().started() && scratches.back().end() == frame)
            scratches.back().extendTo(frame + count);
        else
            scratches.emplace_back(frame, frame + count);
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
    m_thread = std::thread([shared = m_shared]() mutable {
        run(shared);
        bool leftBehind = false;
        {
            std::lock_guard lock(shared->mutex);
            leftBehind = shared->leftBehind;
        }
        shared.reset(); // the last owner, when left behind: the drive is closed here
        if (leftBehind)
            driveThreadEnded();
    });
}

DiscReader::~DiscReader()
{
    bool leave = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->quit = true;
        m_shared->wakeUp = nullptr;
        m_shared->ejectDone = nullptr;
        m_shared->restart();
        m_shared->setBusy(false);
        m_shared->changed.notify_all();
        leave = m_shared->leftBehind = m_shared->atDrive;
        if (leave)
            driveThreadLeft(); // counted before the thread can end
    }
    if (!leave) {
        // Between requests the thread sees `quit` at once.
        m_thread.join();
        return;
    }
    // Inside a request, which a drive failing a read may take seconds over and nothing cancels:
    // the thread is let go rather than waited for (the program's end must not wait on the
    // drive). It owns a share of everything it touches (Shared, and through it the drive and
    // the device's state), and the callbacks into the engine are gone, so it can return at any
    // time later and touch nothing freed. The program, seeing it counted, ends at once rather
    // than run its static destructors beside it.
    m_thread.detach();
}

void DiscReader::setDrive(std::shared_ptr<CdDrive> drive, const Toc &toc)
{
    m_toc = toc;
    m_filtering = false;
    m_concealer.reset();
    std::lock_guard lock(m_shared->mutex);
    m_shared->restart();
    m_shared->drive = std::move(drive);
    m_shared->toc = toc;
    m_shared->failedReadMs = 0;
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
    m_filtering = false; // a new position: nothing before it belongs to the filter
    m_concealer.reset();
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
    std::unique_lock lock(s.mutex);
    if (s.buffer.empty() || s.holdsFront() || s.rereadsFront() || s.holdsSilenceEnd()) {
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
    SoundChannel left;
    SoundChannel right;
    s.following(left, right);
    lock.unlock();
    const QByteArray asRead = piece->sound;
    piece->concealed = m_concealer.conceal(
        piece->sound, piece->errors, piece->unreadable, std::move(left), std::move(right));
    if (m_taken) {
        Piece read = *piece;
        read.sound = asRead;
        m_taken(read);
    }
    // Here and not as read: a scratch's frames may still come in after the frames behind them,
    // and the filter must see the sound in order.
    deemphasise(m_toc, piece->frame, piece->sound, m_filter, m_filtering);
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
    std::unique_lock lock(s.mutex);
    while (!s.quit) {
        if (s.ejectPending) {
            s.ejectPending = false;
            const std::shared_ptr<CdDrive> drive = s.drive;
            s.atDrive = true;
            lock.unlock();
            const bool opened = drive && drive->eject();
            const Toc toc = drive ? drive->toc() : Toc {};
            lock.lock();
            s.atDrive = false;
            if (s.ejectDone && drive == s.drive)
                std::exchange(s.ejectDone, nullptr)(opened, toc);
            continue;
        }
        s.dropLateScratches();
        s.dropLateRereads();
        if (!s.hasWork()) {
            s.setBusy(false);
            s.changed.wait(lock, [&s] { return s.quit || s.hasWork(); });
            continue;
        }
        // With work and no reading on to do, a scratch with time to narrow down is left.
        const bool searching = s.searchFirst();
        const bool rereading = !searching && s.rereadFirst();
        if (!searching && !rereading) {
            // A read that follows a jump is made even when the jump filled the buffer: without
            // it, the reader would jump on over what may be readable.
            s.jumpAhead();
            if (s.planDone)
                continue; // jumped to the end of the audio
        }
        const int generation = s.generation;
        const ScratchSearch::Probe probe = searching ? s.scratches.front().next()
            : rereading ? ScratchSearch::Probe {s.rereads.next().frame, s.rereads.next().count}
                        : s.readOnProbe();
        const std::shared_ptr<CdDrive> drive = s.drive;
        s.atDrive = true;
        lock.unlock();

        QByteArray sound(qsizetype(probe.count) * BytesPerFrame, Qt::Uninitialized);
        const auto started = std::chrono::steady_clock::now();
        // Asked where the drive has them: samples the drive could not mend, to read again or
        // conceal.
        QByteArray errors(
            drive->reportsErrors() ? qsizetype(probe.count) * CdDrive::C2BytesPerFrame : 0,
            Qt::Uninitialized);
        // A frame that cannot be read comes back silent; playback goes on either way.
        const CdDrive::ReadResult result = drive->readAudio(probe.frame, probe.count, sound.data(),
            errors.isEmpty() ? nullptr : reinterpret_cast<quint8 *>(errors.data()));
        if (result != CdDrive::ReadResult::Read || !anyFlagged(errors))
            errors.clear();
        const auto took = std::chrono::steady_clock::now() - started;

        lock.lock();
        s.atDrive = false;
        const int tookMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        if (result == CdDrive::ReadResult::Unreadable)
            s.failedReadMs = std::max(s.failedReadMs, tookMs);
        if (generation != s.generation)
            continue; // read for a position given up meanwhile
        if (result == CdDrive::ReadResult::NoDisc) {
            // Not a scratch: the drive holds no disc any more. The sound runs dry and the disc
            // watch tells the engine.
            s.lost = true;
            s.scratches.clear();
            s.rereads.clear();
            s.wake(); // what is buffered still plays, a scratch's frames as silence
            continue;
        }
        const bool read = result == CdDrive::ReadResult::Read;
        if (rereading) {
            if (read)
                s.patch(probe.frame, sound, errors);
            s.rereads.tried(probe.frame, s.stillFlagged(probe.frame, probe.count));
            s.wake();
            continue;
        }
        if (searching) {
            if (read) {
                s.patch(probe.frame, sound, errors);
                s.rereads.note(probe.frame, errors);
            }
            s.scratches.front().probed(read);
            s.wake();
            continue;
        }
        if (!read)
            s.failed(probe.frame, probe.count);
        s.skipAhead.readOn(probe.count, read, tookMs);
        s.cursor += probe.count;
        s.nextRun();
        s.bufferedFrames += probe.count;
        s.rereads.note(probe.frame, errors);
        s.buffer.push_back(
            {probe.frame, std::move(sound), read ? 0U : frameMask(0, probe.count), errors, {}});
        if (s.bufferedFrames >= BufferFrames)
            s.filling = false;
        s.wake();
    }
}
