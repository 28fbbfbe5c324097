// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// A position in the TMSF time format: track in bits 0-7, minutes in 8-15, seconds in 16-23 and
// frames in 24-31, each counted from the start of that track.

constexpr std::uint32_t makeTmsf(int track, int minutes, int seconds, int frames)
{
    return std::uint32_t(track & 0xff) | std::uint32_t(minutes & 0xff) << 8
        | std::uint32_t(seconds & 0xff) << 16 | std::uint32_t(frames & 0xff) << 24;
}

constexpr int tmsfTrack(std::uint32_t tmsf)
{
    return int(tmsf & 0xff);
}
constexpr int tmsfMinutes(std::uint32_t tmsf)
{
    return int(tmsf >> 8 & 0xff);
}
constexpr int tmsfSeconds(std::uint32_t tmsf)
{
    return int(tmsf >> 16 & 0xff);
}
constexpr int tmsfFrames(std::uint32_t tmsf)
{
    return int(tmsf >> 24 & 0xff);
}
