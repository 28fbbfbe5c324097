// SPDX-License-Identifier: GPL-3.0-or-later
#include "tonedetect.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double Rate = 44100.0;
constexpr std::size_t Window = 882; // 20 ms: 400, 500 and 800 Hz fit whole periods
constexpr std::size_t Hop = 110;
constexpr std::size_t HoldWindows = 20; // 50 ms of hops

// The share of the window's energy that lies in `hz`: 1 for a pure tone, near 0 for another.
double toneShare(const std::vector<float> &frames, std::size_t start, double hz)
{
    const double w = 2.0 * std::numbers::pi * hz / Rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0, weights = 0;
    for (std::size_t i = 0; i < Window; ++i) {
        // A Hann window keeps a neighbouring tone's leakage out of the share.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / Window);
        const double x = frames[start + i] * hann;
        energy += x * x;
        weights += hann * hann;
        const double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    if (energy <= 0)
        return 0;
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // For a pure sine of amplitude A: power = (A * sum(hann) / 2)^2, energy = A^2 * weights / 2.
    double sum = 0;
    for (std::size_t i = 0; i < Window; ++i)
        sum += 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / Window);
    const double amplitudeSq = power * 4.0 / (sum * sum);
    return amplitudeSq * weights / 2.0 / energy;
}

double rms(const std::vector<float> &frames, std::size_t start)
{
    double sum = 0;
    for (std::size_t i = 0; i < Window; ++i)
        sum += double(frames[start + i]) * frames[start + i];
    return std::sqrt(sum / Window);
}

// A window is at the onset once the tone fills half of it: half of its energy then, and half of
// its (windowed) content. The steady tone 50 ms on is the reference for both.
bool isOnset(const std::vector<float> &frames, std::size_t start, double hz)
{
    const std::size_t later = start + HoldWindows * Hop;
    const double steady = rms(frames, later);
    if (steady < 1000.0 || toneShare(frames, later, hz) < 0.8)
        return false;
    const double here = rms(frames, start);
    return here * here >= 0.5 * steady * steady && toneShare(frames, start, hz) > 0.5;
}

} // namespace

std::optional<std::size_t> firstSound(
    const std::vector<float> &frames, std::size_t from, float threshold)
{
    for (std::size_t i = from; i < frames.size(); ++i) {
        if (std::fabs(frames[i]) > threshold)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> toneOnset(const std::vector<float> &frames, std::size_t from, double hz)
{
    for (std::size_t start = from; start + Window + HoldWindows * Hop <= frames.size();
         start += Hop) {
        if (isOnset(frames, start, hz))
            return start + Window / 2;
    }
    return std::nullopt;
}
