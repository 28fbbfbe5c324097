// SPDX-License-Identifier: GPL-3.0-or-later
#include "deemphasis.h"

#include <algorithm>
#include <cmath>

namespace {
// H(z) = Gain (1 - Zero z^-1) / (1 - Pole z^-1). The bilinear transform cannot make a
// first-order section follow the analog curve: whatever frequency it is prewarped at, it is
// 0.8 dB off or more near the top of the band. Pole and zero are instead a minimax fit to the
// analog curve over 20 Hz - 20 kHz at 44.1 kHz: at most 0.075 dB off.
constexpr double Pole = 0.626863561;
constexpr double Zero = 0.189782294;
// Unity gain at 0 Hz, so that a full-scale DC input comes out unchanged.
constexpr double Gain = (1 - Pole) / (1 - Zero);
// Pole and zero are both positive with the pole above the zero, so every coefficient of the
// impulse response is positive and sums to 1: the output never exceeds the input's range but
// for rounding.

// Below this the decaying feedback would turn into subnormal numbers, which are slow, long
// after it stopped mattering to the rounded output.
constexpr double Negligible = 1e-9;
} // namespace

qint16 Deemphasis::step(Channel &channel, qint16 sample)
{
    const double input = sample;
    double output = Gain * (input - Zero * channel.input) + Pole * channel.output;
    if (std::abs(output) < Negligible)
        output = 0;
    channel.input = input;
    channel.output = output;
    return qint16(std::clamp(std::lround(output), -32768L, 32767L));
}

void Deemphasis::process(qint16 *samples, int frames)
{
    for (qsizetype frame = 0; frame < frames; ++frame) {
        samples[2 * frame] = step(m_channels[0], samples[2 * frame]);
        samples[2 * frame + 1] = step(m_channels[1], samples[2 * frame + 1]);
    }
}

void Deemphasis::reset()
{
    m_channels[0] = {};
    m_channels[1] = {};
}
