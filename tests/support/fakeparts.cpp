// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakeparts.h"

#include "fakeaudiooutput.h"
#include "fakedrive.h"
#include "fakeoutputcontrol.h"

DeviceParts fakeParts(
    const std::shared_ptr<FakeDisc> &disc, const std::shared_ptr<FakeOutputControl> &control)
{
    return {
        .openDrive = [disc](const QString &, QString *) -> std::unique_ptr<CdDrive> {
            return std::make_unique<FakeDrive>(disc);
        },
        .makeOutput = [control] { return std::make_unique<FakeAudioOutput>(control); },
        // Time stands still: the position is exactly where the test moved the play head.
        .now = [] { return qint64(0); },
    };
}
