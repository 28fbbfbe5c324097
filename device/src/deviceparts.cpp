// SPDX-License-Identifier: GPL-3.0-or-later
#include "deviceparts.h"

#include "cdiodrive.h"
#include "devicestate.h"
#include "pulseaudiooutput.h"

// Wires a device to the real drive, PulseAudio output and steady clock, with change events
// switched on.
DeviceParts DeviceParts::standard()
{
    return {
        .openDrive = &CdDrive::open,
        .makeOutput = [] { return std::make_unique<PulseAudioOutput>(); },
        .now = &steadyNanoseconds,
        .changeEvents = true,
    };
}
