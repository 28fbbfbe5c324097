// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toc.h"

#include <cstddef>
#include <cstdint>

// The answer reader's fuzz input begins with a few bytes that pick the disc the answer is read
// for, so that the track count, the data tracks and the lengths vary with the answer. The seed
// answers are written for discs picked the same way.

/// How many bytes of the input pick the disc.
inline constexpr std::size_t FuzzTocBytes = 3;

/// The disc picked by the first FuzzTocBytes bytes of `data` (zeros where the input is shorter):
/// 1-12 tracks, a data track first, last or none, tracks of 1-256 s with lengths apart.
inline Toc fuzzToc(const std::uint8_t *data, std::size_t size)
{
    std::uint8_t pick[FuzzTocBytes] = {};
    for (std::size_t i = 0; i < FuzzTocBytes && i < size; ++i)
        pick[i] = data[i];
    const int count = 1 + pick[0] % 12;
    const int dataTrack = count < 2 ? 0 : pick[1] % 3; // 0 none, 1 the first, 2 the last
    const int baseFrames = (1 + pick[2]) * FramesPerSecond;
    Toc toc;
    int start = 150; // the first track's usual two-second pregap
    for (int number = 1; number <= count; ++number) {
        const bool audio
            = !((dataTrack == 1 && number == 1) || (dataTrack == 2 && number == count));
        toc.tracks.append(TocTrack {number, start, audio, false});
        start += baseFrames + number * 37;
    }
    toc.leadOut = start;
    return toc;
}
