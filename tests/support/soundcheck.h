// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

/// What a stretch of recorded sound holds.
struct SoundVerdict
{
    enum Kind { Silence, Tone, Noise, Sound };
    Kind kind = Silence;
    double frequency = 0; ///< for Tone: the candidate that dominates
    double rms = 0;
};

/// Judges 16-bit stereo PCM (left channel) against a set of candidate tone frequencies: silence
/// by its level, a tone when one candidate holds most of the energy, noise (such as data played
/// as audio) by its rate of zero crossings, and any other sound, music say, as Sound.
SoundVerdict judgeSound(
    const QByteArray &pcm, const QList<double> &candidates, int sampleRate = 44100);

/// Power of `frequency` in the left channel, relative to the signal's total power (0..1).
double tonePowerShare(const QByteArray &pcm, double frequency, int sampleRate = 44100);

/// Whether `frame` (one CD frame, 2352 bytes), heard, is silence that fades in or out at the edge
/// of an unreadable stretch: its middle half silent.
bool fadedSilence(const QByteArray &frame);
