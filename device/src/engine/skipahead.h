// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// Where reading on goes next when the drive fails reads more slowly than the sound they would
/// bring. Read by read, a stretch that fails everywhere would be crawled through at a third of a
/// second of sound for each failed read, of two seconds or more, and the sound would fall behind
/// the clock. So past such a failure, once the buffer holds little more than a failed read
/// takes, the reader jumps: the frames it jumps over go into the buffer
/// at once as silence, to be narrowed down later as a scratch, while there is time, and it reads
/// on after them. Each jump is twice the one before until a read works, and at least long enough
/// for the sound to have something to play while the next read fails as slowly as the slowest
/// did. A jump leaves room in the buffer for the read after it, and never passes a track's start
/// (the next track may well be readable) or the end of a run of audio: a track's first frames are
/// read before anything of it is jumped over.
///
/// A read that fails faster than its sound lasts costs no time: reading on goes on frame by
/// frame, and a scratch costs its own frames only.
class SkipAhead
{
public:
    /// Margin over a failed read's time before the sound runs dry: the engine takes sound a
    /// little before the listener hears it.
    static constexpr int MarginMs = 300;
    /// Reading on goes on, read by read, while the buffer holds this much more than a failed
    /// read takes.
    static constexpr int ReserveMs = 2000;
    /// The longest jump, a minute of sound, far beyond anything a drive's failure takes.
    static constexpr int MaxJumpFrames = 60 * 75;

    /// The reader's buffer, and the disc ahead of the next frame to read.
    struct Room
    {
        int bufferedFrames = 0; ///< read ahead of the sound, not yet taken
        int freeFrames = 0; ///< what the buffer has room for
        int failedReadMs = 0; ///< the longest a failed read took
        /// Frames up to the next track's start or the end of the audio: 0 at a track's start,
        /// which is read before any jump from it.
        int aheadFrames = 0;
    };

    /// What reading on `frames` frames did: `read` when they came, after `ms`.
    void readOn(int frames, bool read, int ms);
    /// Frames to put in as silence and jump over before the next read on; 0: none.
    int jump(const Room &room) const;
    /// How much of `frames` the next read on asks for, the next track starting
    /// `nextTrackFrames` after it (0: none): while reads fail slowly, a read ends where a track
    /// starts, so that the track's first frames get a read of their own.
    int readFrames(int frames, int nextTrackFrames) const;
    /// The jump was made: the next one waits for the next read on to fail.
    void jumped();
    void reset() { *this = SkipAhead(); }

private:
    int m_step = 0; ///< the next jump, twice the one before
    int m_readFrames = 0; ///< frames the last read on asked for
    bool m_due = false; ///< a read on failed slowly, and no jump has followed it yet
};
