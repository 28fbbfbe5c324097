// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "disctitles.h"
#include "toc.h"

#include <QString>

#include <memory>

/// A CD drive, real or virtual (a disc image standing in for a disc), and the disc in it.
///
/// Threads: a handle is used by one thread at a time. The disc watch opens and polls handles of
/// its own; a handle it hands over belongs to the device from then on. There, the engine takes
/// the handle's table of contents, titles and canEject() once, as it gets it (they answer from
/// memory), and every later call (readAudio(), eject()) is made on the disc reader's thread.
/// readAudio(), eject() and poll() may touch the hardware and block for seconds; the last owner
/// to let go of the handle may be the reader's thread.
class CdDrive
{
public:
    virtual ~CdDrive() = default;

    /// Opens the drive named by `name`: a device node, a disc image, or empty for the system's
    /// default drive. Returns nullptr with `error` set when there is no such drive. An image that
    /// does not exist (yet) is an empty virtual drive, not an error.
    static std::unique_ptr<CdDrive> open(const QString &name, QString *error);

    /// The disc's table of contents; empty when the drive holds no readable disc. Answers from
    /// memory.
    virtual const Toc &toc() const = 0;
    /// The titles the disc carries (CD-Text); empty when it has none.
    virtual DiscTitles titles() const { return {}; }
    /// Reads the titles the disc carries from the drive, where that can take seconds (CD-Text
    /// on a slow drive); what titles() says where it does not.
    virtual DiscTitles readTitles() { return titles(); }

    /// Looks whether the disc was inserted, changed or removed since the last look, and if so
    /// reads the new table of contents. Returns true on a change.
    virtual bool poll() = 0;

    /// What a read of audio brought back.
    enum class ReadResult {
        Read, ///< every frame asked for, as on the disc
        Unreadable, ///< the drive failed the read (a scratch, or a drive that failed once)
        NoDisc, ///< the drive holds no disc it can read, or is gone: no scratch, nothing to retry
    };
    /// The most frames one readAudio() asks of a drive: what one READ CD is allowed to carry.
    static constexpr int MaxReadFrames = 25;
    /// Bytes of C2 error pointers a frame carries: a bit for each byte of its audio, the most
    /// significant bit first, as READ CD returns them.
    static constexpr int C2BytesPerFrame = BytesPerFrame / 8;

    /// Reads `count` audio frames (1 to MaxReadFrames) from `frame` into `buffer` (count *
    /// BytesPerFrame bytes), with one request to the drive and no retry: a drive that fails a
    /// read may take seconds over it, and only the caller knows whether the sound can wait.
    /// Read: every frame came. Otherwise the buffer is silence, never noise: a failed read says
    /// nothing of which of its frames are bad, and a caller that wants to know asks again for
    /// fewer. Frames outside the disc's audio (past its last audio or in a session gap, as
    /// far as the table tells) are never asked of the drive and come back silent.
    ///
    /// `errors`, when given, gets count * C2BytesPerFrame bytes: on a Read, the drive's C2 error
    /// pointers, a set bit for each byte its error correction could not mend and that came back
    /// as it was (a read that succeeds may still carry damaged audio); all clear where the drive
    /// reports none (reportsErrors() false) and on any other result.
    virtual ReadResult readAudio(int frame, int count, char *buffer, quint8 *errors = nullptr) = 0;
    /// Whether readAudio() reports C2 error pointers: the drive has them and accepts the ask.
    /// A disc image has none. May change to false after a read, when the drive refused them.
    virtual bool reportsErrors() const { return false; }

    virtual bool canEject() const = 0;
    /// The drive's model as its INQUIRY names it: vendor and product, trimmed ("PLEXTOR
    /// DVDR PX-716A"); empty for a disc image or a drive that does not say. Answers from memory.
    /// AccurateRip offsets belong to a model, so the offset matched last is kept by it.
    virtual QString model() const { return {}; }
    /// Opens the drive's door; the drive then holds no disc. False when the door stayed shut
    /// (no eject, or the drive refused): the disc and its table of contents stay.
    virtual bool eject() = 0;
};
