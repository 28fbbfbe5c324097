#include "deviceparts.h"

#include "cdiodrive.h"
#include "sinkaudiooutput.h"

#include <QMediaDevices>

DeviceParts DeviceParts::standard()
{
    // Qt creates its sound backend on first use, owned by the thread that asked. Ask here, on
    // the owner's thread, which lives as long as the program: the device's thread ends with
    // close(), and a backend left to a finished thread is torn down unsafely at exit.
    QMediaDevices::defaultAudioOutput();
    return {
        .openDrive = &CdDrive::open,
        .makeOutput = [] { return std::make_unique<SinkAudioOutput>(); },
    };
}
