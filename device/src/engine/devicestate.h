// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accurateripresult.h"
#include "disctitles.h"
#include "toc.h"

#include <QMap>
#include <QMutex>

#include <QString>
#include <algorithm>
#include <chrono>

/// Now on the steady clock, in nanoseconds: what DeviceState's times are measured on.
inline qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// The device's modes, as its users see them.
enum class DeviceMode { Open, Stopped, Playing, Paused };

/// Error codes the device records; 0 is none.
enum DeviceErrorCode {
    NoDeviceError = 0,
    NoDiscError,
    CannotEjectError,
    EjectFailedError,
    SoundOutputError,
};

/// What the playback engine publishes for its owner: written on the engine's thread, read on the
/// owner's and the disc watch's, always under `mutex`, which guards every member. Reading it never
/// touches the drive. The lock is the last taken: nothing else is locked while it is held (the
/// reader takes it under its own, DiscReader's, and never the other way round; the engine asks the
/// sound output, under libpulse's lock, before it takes it).
struct DeviceState
{
    mutable QMutex mutex;
    Toc toc; ///< empty: no disc
    DiscTitles titles; ///< the disc's own, completed by those looked up
    DeviceMode mode = DeviceMode::Open;
    int position = 0; ///< the frame heard at `positionAtNs`
    /// When `position` was heard, on the steady clock. The engine publishes only when the sound
    /// server asks for more (about ten times a second); between, the position runs on with the
    /// clock while playing, as far as `runFrames`: the sound written and not yet heard, up to
    /// the end of the run of frames being heard.
    qint64 positionAtNs = 0;
    int runFrames = 0;
    /// `position` was reached by playing (heard, or where the audio ran out), not put there by
    /// a command: the end of the audio before a data track shows as that audio's end.
    bool heard = false;

    /// The frame heard at `nowNs` on the steady clock.
    int frameAt(qint64 nowNs) const
    {
        if (mode != DeviceMode::Playing || nowNs <= positionAtNs)
            return position;
        const qint64 ran = (nowNs - positionAtNs) * FramesPerSecond / 1'000'000'000;
        return position + int(std::min<qint64>(ran, runFrames));
    }
    bool canEject = false;
    /// The reader is at the drive or about to be: its buffer is filling, or an eject is under
    /// way. False once it rests.
    bool reading = false;
    int error = NoDeviceError;
    QString errorMessage;
    /// What AccurateRip says of the disc's tracks, by track number: checked while playing, or
    /// kept from before (PlaybackEngine::addAccurateRipResults()).
    QMap<int, AccurateRipResult> accurateRip;
    /// The drive's model (CdDrive::model()); empty for an image or without a drive.
    QString driveModel;
};
