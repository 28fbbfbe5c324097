// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "deviceparts.h"

#include <memory>

class FakeDisc;
class FakeOutputControl;

/// A device's parts made of fakes: every drive it opens holds `disc` (a FakeDrive, any name
/// opens), and every sound output it makes is a FakeAudioOutput under `control`.
DeviceParts fakeParts(
    const std::shared_ptr<FakeDisc> &disc, const std::shared_ptr<FakeOutputControl> &control);
