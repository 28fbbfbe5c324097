// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace mkdisc {

/// Tracks on the demo disc.
constexpr int kDemoTrackCount = 3;

/// Renders demo track \a index (0-based, below kDemoTrackCount): a short piece of synthesized
/// music as interleaved 16-bit stereo at 44.1 kHz, peaking at -3 dBFS. The same index always
/// gives the same samples.
std::vector<std::int16_t> renderDemoTrack(int index);

} // namespace mkdisc
