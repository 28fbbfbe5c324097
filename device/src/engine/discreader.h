// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "concealment.h"
#include "deemphasis.h"
#include "toc.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <thread>

class CdDrive;
struct DeviceState;

/// Reads the disc ahead of the engine, on a thread of its own, into a buffer of ten seconds
/// (BufferFrames: 1.76 MB), so that neither the engine nor a command ever waits for the drive,
/// whose reads may take seconds (a drive spinning up after a pause, a drive failing a scratch).
/// Ten seconds ride out a 3 s stall with room for the retries around it.
///
/// The engine says where to read (readFrom()) and takes what was read (take()). Nothing is read
/// before that: the engine asks only to play. The reader reads the disc's runs of audio one
/// after another, each frame once, skipping data tracks, and fills its buffer; then it rests
/// until the engine has taken two seconds of it (RefillFrames). So a paused disc has its buffer
/// filled, and then the drive is left alone and can spin down; playing on starts from the buffer
/// at once. What the engine takes is de-emphasised on the way, for the tracks mastered with
/// pre-emphasis.
///
/// A read the drive fails (a scratch) goes into the buffer as silence in the frames' place, and
/// the reader reads on past it at once: a drive may take a second over each failed read, and the
/// sound must not wait on it. While the scratch's frames are further ahead of the engine than a
/// failed read takes, the reader comes back to it and reads less and less of it (ScratchSearch),
/// putting what it gets into its place; the rest stays silent. A drive with no disc any more is
/// no scratch: the reader stops and the sound runs dry.
///
/// Where reads fail more slowly than the sound they bring, reading on read by read would fall
/// behind the sound: past such a failure the reader jumps ahead, further each time, and puts the
/// frames jumped over in as silence at once, a stretch narrowed down like a scratch (SkipAhead).
/// So the sound keeps time through a track that fails everywhere, and the next readable track
/// is heard when it is due. A read that is slow but works is waited for, as ever.
///
/// readFrom() a frame other than the next one buffered, setDrive(), stopReading() and eject()
/// start a new generation: the buffer is dropped, and a read still in flight for the old
/// position is thrown away when it returns.
///
/// A read that succeeds may still bring samples the drive could not mend, flagged in its C2 error
/// pointers, where the drive reports them. The reader reads such frames again while there is
/// time, as for a scratch, and keeps each byte a read brings back unflagged. What stays flagged,
/// and the frames that could not be read, are concealed as they are taken (Concealer): in order,
/// as the listener hears them, since frames may be mended after the frames behind them.
///
/// Threads: every member is called on the engine's thread and returns at once. The destructor
/// stops the reader's thread and joins it, unless the thread is inside a request to the drive,
/// which can take seconds: then it lets the thread go (drivethreads.h), to end with the request
/// or the process; such a thread touches only what it shares (Shared, the drive, `state`).
/// Once handed in, the drive is used only on the reader's thread.
/// `wakeUp` is called on the reader's thread when the engine found the buffer empty and sound
/// arrived or the reading ended; eject()'s `done` when the door has been asked to open. Both are
/// called under the reader's lock, never after the reader is gone, and must only schedule work on
/// the engine's thread. The reader publishes whether it is at the drive in `state` (reading).
///
/// Ownership: the engine owns the reader, and the reader its thread; the two share the reader's
/// insides (Shared), whose lock and what it guards are written where they are declared.
class DiscReader
{
public:
    static constexpr int BufferFrames = 10 * FramesPerSecond;
    static constexpr int RefillFrames = 2 * FramesPerSecond;

    /// Frames of the disc, read: `frame` and those after it in `sound`, whole frames (at most
    /// CdDrive::MaxReadFrames).
    struct Piece
    {
        int frame = 0;
        QByteArray sound;
        /// Bit i set: frame `frame + i` could not be read, and stands silent in `sound`.
        quint32 unreadable = 0;
        /// The drive's C2 error pointers for `sound` (CdDrive::C2BytesPerFrame a frame) where a
        /// read flagged a sample and no read again mended it; empty where none is flagged.
        QByteArray errors;
        /// Once taken: the stereo samples of each frame concealed or muted (a frame that could
        /// not be read, whole); empty where none was.
        QList<int> concealed;
    };
    using Ejected = std::function<void(bool opened, const Toc &toc)>;
    /// Sees each piece take() hands out, as the drive gave it (before concealment and
    /// de-emphasis), with what was concealed in it.
    using Taken = std::function<void(const Piece &piece)>;

    DiscReader(std::function<void()> wakeUp, std::shared_ptr<DeviceState> state);
    ~DiscReader();
    DiscReader(const DiscReader &) = delete;
    DiscReader &operator=(const DiscReader &) = delete;

    /// Reads `drive`, whose disc is `toc`, from now on; nothing is read until readFrom().
    void setDrive(std::shared_ptr<CdDrive> drive, const Toc &toc);
    /// Reads on from `frame`, which must be a frame of audio; what is buffered is kept when it
    /// starts there.
    void readFrom(int frame);
    /// Reads nothing more and drops the buffer.
    void stopReading();
    /// Takes the next piece; false when none is buffered yet, and then `wakeUp` says when one is.
    /// `taken` (setTaken()) sees it first.
    bool take(Piece *piece);
    /// Called by take() on the engine's thread with each piece before it is de-emphasised: the
    /// sound as read, to check against AccurateRip.
    void setTaken(Taken taken) { m_taken = std::move(taken); }
    /// Whether every frame up to the end of the disc's audio has been taken.
    bool finished() const;
    /// Opens the drive's door once the read in flight is done; `done` gets whether it opened
    /// and the disc the drive holds afterwards.
    void eject(Ejected done);

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared> &shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    // The engine's thread's own: the disc and the de-emphasis of what it takes.
    Toc m_toc;
    Deemphasis m_filter;
    bool m_filtering = false; ///< the frame taken last went through the filter
    Taken m_taken;
    Concealer m_concealer;
};
