// SPDX-License-Identifier: GPL-3.0-or-later
#include "concealment.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr int MaxMaskFrames = 32;
constexpr int FrameSamples = BytesPerFrame / 4;

int clampSample(double value)
{
    return int(std::clamp(std::lround(value), -32768L, 32767L));
}

/// The gain of the `index`th sample (from 0) of a raised-cosine ramp of `length` samples rising
/// from silence: never quite 0 or 1, so that the ramp's both ends are steps of their own size.
double rampUp(int index, int length)
{
    return 0.5 * (1.0 - std::cos(std::numbers::pi * (index + 1) / (length + 1)));
}

/// Up to two good samples next to [a, b), walking away from it from `start` by `step`.
std::vector<int> goodNeighbours(const SoundChannel &channel, int start, int step)
{
    std::vector<int> found;
    for (int at = start, walked = 0;
         at >= 0 && at < channel.size() && walked <= MaxCubicRun && found.size() < 2;
         at += step, ++walked) {
        if (channel.damage[size_t(at)] == SampleDamage::None)
            found.push_back(at);
    }
    return found;
}

/// The cubic through the four points (x[i], y[i]) at `at`.
double lagrange(const std::array<int, 4> &x, const std::array<double, 4> &y, int at)
{
    double sum = 0;
    for (size_t i = 0; i < 4; ++i) {
        double term = y[i];
        for (size_t j = 0; j < 4; ++j) {
            if (j != i)
                term *= double(at - x[j]) / double(x[i] - x[j]);
        }
        sum += term;
    }
    return sum;
}

/// Fills the flagged run [a, b) from the good samples either side (b is good, and a - 1 unless
/// the stream starts with the run), in [from, to) only.
void interpolateRun(
    SoundChannel &channel, int a, int b, int from, int to, std::vector<bool> &changed)
{
    const std::vector<int> before = goodNeighbours(channel, a - 1, -1);
    const std::vector<int> after = goodNeighbours(channel, b, 1);
    const bool cubic = b - a <= MaxCubicRun && before.size() == 2 && after.size() == 2;
    const std::array<int, 4> x
        = cubic ? std::array {before[1], before[0], after[0], after[1]} : std::array<int, 4> {};
    std::array<double, 4> y {};
    for (size_t i = 0; cubic && i < 4; ++i)
        y[i] = channel.samples[size_t(x[i])];
    const double right = channel.samples[size_t(b)];
    // Nothing before: the first good sample held, no ramp from a silence no one heard.
    const double left = a > 0 ? channel.samples[size_t(a - 1)] : right;
    for (int at = std::max(a, from); at < std::min(b, to); ++at) {
        const double value
            = cubic ? lagrange(x, y, at) : left + (right - left) * (at - a + 1) / (b - a + 1);
        channel.samples[size_t(at)] = clampSample(value);
        changed[size_t(at - from)] = true;
    }
}

/// Silences the run [a, b) (b unknown when `endKnown` is false) in [from, to), with ramps inside
/// it; or, when `musicFades`, the ramp up is the music's after it. Returns where the music is to
/// fade in: b, or -1.
int silenceRun(SoundChannel &channel, int a, int b, bool endKnown, bool musicFades, int from,
    int to, std::vector<bool> &changed)
{
    const int ramp = endKnown ? std::min(RampSamples, (b - a) / 2) : RampSamples;
    const double level = a > 0 ? channel.samples[size_t(a - 1)] : 0.0;
    const double next = endKnown ? channel.samples[size_t(b)] : 0.0;
    for (int at = std::max(a, from); at < std::min(b, to); ++at) {
        double value = 0;
        if (at - a < ramp)
            value += level * rampUp(ramp - 1 - (at - a), ramp);
        if (endKnown && !musicFades && b - at <= ramp)
            value += next * rampUp(ramp - (b - at), ramp);
        channel.samples[size_t(at)] = clampSample(value);
        channel.damage[size_t(at)] = SampleDamage::Lost;
        changed[size_t(at - from)] = true;
    }
    return musicFades ? b : -1;
}

void fadeMusicIn(SoundChannel &channel, int at, int from, int to, std::vector<bool> &changed)
{
    for (int sample = at; sample < std::min(at + RampSamples, to); ++sample) {
        auto &value = channel.samples[size_t(sample)];
        value = clampSample(value * rampUp(sample - at, RampSamples));
        changed[size_t(sample - from)] = true;
    }
}
} // namespace

bool sampleFlagged(QByteArrayView errors, int sample, int channel)
{
    const qsizetype byte = qsizetype(sample) * 4 + qsizetype(channel) * 2;
    const auto bits = quint8(errors.at(byte / 8));
    return (bits & (0xC0U >> (byte % 8))) != 0;
}

bool anyFlagged(QByteArrayView errors)
{
    return std::any_of(errors.cbegin(), errors.cend(), [](char bits) { return bits != 0; });
}

bool mendWith(char *sound, quint8 *errors, const char *again, const quint8 *againErrors, int bytes)
{
    bool left = false;
    for (int byte = 0; byte < bytes; ++byte) {
        const auto bit = quint8(0x80U >> (byte % 8));
        quint8 &flags = errors[byte / 8];
        if ((flags & bit) != 0 && (againErrors[byte / 8] & bit) == 0) {
            sound[byte] = again[byte];
            flags &= quint8(~bit);
        }
        left = left || (flags & bit) != 0;
    }
    return left;
}

void appendFrames(SoundChannel &left, SoundChannel &right, QByteArrayView sound,
    QByteArrayView errors, quint32 unreadable)
{
    const int samples = int(sound.size() / 4);
    for (int sample = 0; sample < samples; ++sample) {
        const int frame = sample / FrameSamples;
        const bool lost = frame < MaxMaskFrames && ((unreadable >> frame) & 1U) != 0;
        for (int channel = 0; channel < 2; ++channel) {
            SoundChannel &into = channel == 0 ? left : right;
            into.samples.push_back(qFromLittleEndian<qint16>(
                sound.constData() + qsizetype(sample) * 4 + qsizetype(channel) * 2));
            into.damage.push_back(lost ? SampleDamage::Lost
                    : !errors.isEmpty() && sampleFlagged(errors, sample, channel)
                    ? SampleDamage::Flagged
                    : SampleDamage::None);
        }
    }
}

void concealChannel(
    SoundChannel &channel, int from, int to, bool openGap, std::vector<bool> &changed)
{
    changed.assign(size_t(std::max(0, to - from)), false);
    const auto bad
        = [&channel](int at) { return channel.damage[size_t(at)] != SampleDamage::None; };
    int fadeInAt = -1;
    // Silence heard up to here, its end unknown then: the music after it fades in.
    if (openGap && from < to && !bad(from))
        fadeInAt = from;
    for (int at = from; at < to;) {
        if (!bad(at)) {
            ++at;
            continue;
        }
        int a = at;
        while (a > 0 && bad(a - 1))
            --a;
        int b = at;
        while (b < channel.size() && bad(b))
            ++b;
        const bool endKnown = b < channel.size();
        const bool flaggedOnly = std::all_of(channel.damage.begin() + a, channel.damage.begin() + b,
            [](SampleDamage damage) { return damage == SampleDamage::Flagged; });
        if (flaggedOnly && endKnown && b - a <= MaxInterpolatedRun) {
            interpolateRun(channel, a, b, from, to, changed);
        } else {
            const int ramp = endKnown ? std::min(RampSamples, (b - a) / 2) : RampSamples;
            const bool musicFades = openGap && a < from && endKnown && b - ramp < from;
            const int fade = silenceRun(channel, a, b, endKnown, musicFades, from, to, changed);
            if (fade >= 0)
                fadeInAt = fade;
        }
        at = b;
    }
    if (fadeInAt >= 0)
        fadeMusicIn(channel, fadeInAt, from, to, changed);
}

void Concealer::reset()
{
    m_history = {};
    m_openGap = {};
}

QList<int> Concealer::conceal(QByteArray &sound, QByteArrayView errors, quint32 unreadable,
    SoundChannel left, SoundChannel right)
{
    const int frames = int(sound.size() / BytesPerFrame);
    std::array<SoundChannel, 2> channels = m_history;
    const int from = channels[0].size();
    appendFrames(channels[0], channels[1], sound, errors, unreadable);
    const int to = channels[0].size();
    const std::array<SoundChannel *, 2> following {&left, &right};
    std::array<std::vector<bool>, 2> changed;
    for (size_t channel = 0; channel < 2; ++channel) {
        SoundChannel &into = channels[channel];
        into.samples.insert(into.samples.end(), following[channel]->samples.begin(),
            following[channel]->samples.end());
        into.damage.insert(into.damage.end(), following[channel]->damage.begin(),
            following[channel]->damage.end());
        concealChannel(into, from, to, m_openGap[channel], changed[channel]);
        m_openGap[channel] = to > from && into.damage[size_t(to - 1)] == SampleDamage::Lost
            && std::all_of(into.damage.begin() + to, into.damage.end(),
                [](SampleDamage damage) { return damage != SampleDamage::None; });
        into.samples.resize(size_t(to));
        into.damage.resize(size_t(to));
    }
    QList<int> counts(frames, 0);
    bool any = false;
    for (int sample = 0; sample < to - from; ++sample) {
        if (!changed[0][size_t(sample)] && !changed[1][size_t(sample)])
            continue;
        any = true;
        ++counts[sample / FrameSamples];
        for (size_t channel = 0; channel < 2; ++channel) {
            qToLittleEndian(qint16(channels[channel].samples[size_t(from) + size_t(sample)]),
                sound.data() + qsizetype(sample) * 4 + qsizetype(channel) * 2);
        }
    }
    const int keep = std::max(0, to - HistorySamples);
    for (SoundChannel &channel : channels) {
        channel.samples.erase(channel.samples.begin(), channel.samples.begin() + keep);
        channel.damage.erase(channel.damage.begin(), channel.damage.begin() + keep);
    }
    m_history = std::move(channels);
    return any ? counts : QList<int> {};
}
