// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

/// The de-emphasis a CD player applies to tracks flagged as pre-emphasised: the treble cut of
/// the 50 µs / 15 µs curve, H(f) = (1 + j2πf·15 µs) / (1 + j2πf·50 µs), for 44.1 kHz sound.
///
/// A first-order shelving filter per channel that keeps its state between calls, so a track can
/// be filtered in pieces; reset() at a seek or a new track.
class Deemphasis
{
public:
    /// Filters `frames` interleaved stereo frames in place.
    void process(qint16 *samples, int frames);
    /// Forgets the sound before, as at the start of a track.
    void reset();

private:
    struct Channel
    {
        double input = 0; ///< the previous input sample
        double output = 0; ///< the previous output, before rounding
    };

    static qint16 step(Channel &channel, qint16 sample);

    Channel m_channels[2];
};
