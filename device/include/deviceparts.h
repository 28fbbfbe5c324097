// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <memory>

class AudioOutput;
class CdDrive;

/// What the CD audio device is built from: how it opens a drive and how it makes its sound
/// output. standard() gives libcdio's drives and images and the desktop's sound server; tests
/// hand in fakes of the same interfaces.
struct DeviceParts
{
    using OpenDrive = std::function<std::unique_ptr<CdDrive>(const QString &name, QString *error)>;
    using MakeOutput = std::function<std::unique_ptr<AudioOutput>()>;
    using Clock = std::function<qint64()>;

    /// Opens the drive or image `name` (empty: the system's default drive) and reads the disc in
    /// it. Returns nullptr with `error` set when there is no such drive. Called on the device's
    /// watch thread, never on a thread a command waits for: it may block on a slow drive.
    OpenDrive openDrive;
    /// Makes a sound output; called on the engine's thread at the first play (never at opening)
    /// and whenever the sound server is looked for again. It must not wait for the server: it
    /// connects in the background (AudioOutput::ready()).
    MakeOutput makeOutput;
    /// Now, in nanoseconds on a steady clock: between the engine's reports, a playing disc's
    /// position runs on with it. Called on any of the device's threads.
    Clock now;
    /// Whether the system announces the drives' and images' changes: udev for drives, the file
    /// system for images (standard()). Where it does not (fakes, or no udev running), the
    /// device's drive is asked about once a second.
    bool changeEvents = false;

    static DeviceParts standard();
};
