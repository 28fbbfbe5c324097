// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Finding events in a mono recording at 44.1 kHz; each returns a frame index.

/// The first frame at or after `from` louder than `threshold` (of full scale 32768).
std::optional<std::size_t> firstSound(
    const std::vector<float> &frames, std::size_t from, float threshold = 1000.0f);

/// Where a tone of `hz` begins at or after `from`: the middle of the first 20 ms window (in
/// 2.5 ms steps) that the tone fills half of, judged against the steady tone 50 ms later. Such
/// a window sits with its middle on the onset, so this is within a few milliseconds of it.
std::optional<std::size_t> toneOnset(const std::vector<float> &frames, std::size_t from, double hz);
