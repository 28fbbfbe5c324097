#pragma once

#include "disctitles.h"
#include "toc.h"

#include <QMutex>
#include <QString>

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
/// owner's, always under `mutex`. Reading it never touches the drive.
struct DeviceState
{
    mutable QMutex mutex;
    Toc toc; ///< empty: no disc
    DiscTitles titles; ///< the disc's own, completed by those looked up
    DeviceMode mode = DeviceMode::Open;
    int position = 0; ///< the frame being heard now
    bool canEject = false;
    int error = NoDeviceError;
    QString errorMessage;
};
