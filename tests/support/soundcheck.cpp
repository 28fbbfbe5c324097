// SPDX-License-Identifier: GPL-3.0-or-later
#include "soundcheck.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace {
// Below this RMS (of 32767) a CD player's output counts as silent.
constexpr double SilenceRms = 100;
// A tone dominates when its bin holds at least this share of the power.
constexpr double ToneShare = 0.6;
// White noise crosses zero on about every other sample; music and test tones hardly ever do.
constexpr double NoiseCrossingRate = 0.2;

QList<double> leftChannel(const QByteArray &pcm)
{
    QList<double> samples;
    const qsizetype frames = pcm.size() / 4;
    samples.reserve(frames);
    for (qsizetype i = 0; i < frames; ++i) {
        std::int16_t left;
        std::memcpy(&left, pcm.constData() + i * 4, sizeof left);
        samples.append(left);
    }
    return samples;
}

double goertzelPower(const QList<double> &samples, double frequency, int sampleRate)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    double s1 = 0, s2 = 0;
    for (double x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

double zeroCrossingRate(const QList<double> &samples)
{
    int crossings = 0;
    for (qsizetype i = 1; i < samples.size(); ++i) {
        if ((samples.at(i - 1) < 0) != (samples.at(i) < 0))
            ++crossings;
    }
    return samples.size() > 1 ? double(crossings) / double(samples.size() - 1) : 0;
}

double energy(const QList<double> &samples)
{
    double sum = 0;
    for (double x : samples)
        sum += x * x;
    return sum;
}
} // namespace

double tonePowerShare(const QByteArray &pcm, double frequency, int sampleRate)
{
    const QList<double> samples = leftChannel(pcm);
    const double total = energy(samples);
    if (samples.isEmpty() || total <= 0)
        return 0;
    // For a pure sine of N samples the Goertzel power is (N/2)^2 A^2 and the energy N A^2 / 2,
    // so 2 / N normalises the ratio to 1.
    return goertzelPower(samples, frequency, sampleRate) * 2.0 / double(samples.size()) / total;
}

SoundVerdict judgeSound(const QByteArray &pcm, const QList<double> &candidates, int sampleRate)
{
    SoundVerdict verdict;
    const QList<double> samples = leftChannel(pcm);
    if (samples.isEmpty())
        return verdict;
    verdict.rms = std::sqrt(energy(samples) / double(samples.size()));
    if (verdict.rms < SilenceRms)
        return verdict;
    for (double frequency : candidates) {
        if (tonePowerShare(pcm, frequency, sampleRate) >= ToneShare) {
            verdict.kind = SoundVerdict::Tone;
            verdict.frequency = frequency;
            return verdict;
        }
    }
    verdict.kind = zeroCrossingRate(samples) >= NoiseCrossingRate ? SoundVerdict::Noise
                                                                  : SoundVerdict::Sound;
    return verdict;
}

bool fadedSilence(const QByteArray &frame)
{
    constexpr qsizetype FrameBytes = 2352;
    return frame.size() == FrameBytes
        && QByteArrayView(frame).sliced(FrameBytes / 4, FrameBytes / 2)
        == QByteArray(FrameBytes / 2, '\0');
}
