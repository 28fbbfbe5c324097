// SPDX-License-Identifier: GPL-3.0-or-later
#include "demosynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>

namespace mkdisc {

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = std::numbers::pi;
constexpr double kTail = 4.0; // seconds after the last bar for the final chord to ring out
constexpr double kFadeOut = 3.0; // seconds of fade at the very end
constexpr double kPeakDb = -3.0; // loudest sample of every track

// Melodies are written in scale degrees counted from 0 (the tonic); 7 is the tonic an octave up.
struct Note
{
    int degree;
    double beats;
};

// One bass note of a bar's pattern: start beat, length in beats, chord tone (0 root, 2 fifth).
struct BassNote
{
    double beat;
    double beats;
    int tone;
};

struct Song
{
    int tonic; // MIDI note of melody degree 0
    bool minor;
    double bpm;
    int beatsPerBar;
    std::vector<int> chords; // root degree of each bar's triad; the last bar is the final chord
    std::vector<int> arpeggio; // chord tone played on each eighth note
    std::vector<BassNote> bass;
    int bassBar;
    int melodyBar;
    std::vector<Note> melody;
    double leadIndex; // FM brightness of the melody voice
    double pluckDecay; // seconds for a plucked note to fall by 60 dB
    double padLevel;
    std::uint64_t seed;
};

const std::vector<Song> &songs()
{
    static const std::vector<Song> all = {
        // A bright, walking G major piece over I-V-vi-IV.
        {.tonic = 67,
            .minor = false,
            .bpm = 100,
            .beatsPerBar = 4,
            .chords = {0, 4, 5, 3, 0, 4, 5, 3, 0, 4, 5, 3, 0},
            .arpeggio = {0, 1, 2, 3, 4, 3, 2, 1},
            .bass = {{0, 1.5, 0}, {1.5, 0.5, 2}, {2, 2, 0}},
            .bassBar = 2,
            .melodyBar = 4,
            .melody = {{2, 1}, {4, 1}, {7, 1.5}, {6, 0.5}, // I
                {8, 2}, {6, 1}, {4, 1}, // V
                {7, 1.5}, {6, 0.5}, {5, 2}, // vi
                {5, 1}, {4, 0.5}, {3, 0.5}, {4, 2}, // IV
                {2, 1}, {4, 1}, {7, 1}, {9, 1}, // I
                {8, 1.5}, {7, 0.5}, {6, 1}, {8, 1}, // V
                {7, 1}, {5, 1}, {2, 2}, // vi
                {3, 1}, {5, 1}, {4, 1}, {1, 1}, // IV
                {0, 4}},
            .leadIndex = 1.4,
            .pluckDecay = 2.5,
            .padLevel = 0.045,
            .seed = 0x51a7e001},
        // A gentle A minor waltz over i-VI-III-VII, turning to iv-i-VI-v before it closes.
        {.tonic = 69,
            .minor = true,
            .bpm = 84,
            .beatsPerBar = 3,
            .chords = {0, 5, 2, 6, 0, 5, 2, 6, 0, 5, 2, 6, 3, 0, 5, 4, 0},
            .arpeggio = {0, 2, 3, 4, 3, 2},
            .bass = {{0, 3, 0}},
            .bassBar = 0,
            .melodyBar = 4,
            .melody = {{4, 2}, {2, 1}, // i
                {5, 2}, {4, 1}, // VI
                {4, 1.5}, {3, 0.5}, {2, 1}, // III
                {3, 2}, {1, 1}, // VII
                {0, 1}, {2, 1}, {4, 1}, // i
                {7, 2}, {6, 0.5}, {5, 0.5}, // VI
                {6, 1.5}, {4, 0.5}, {2, 1}, // III
                {3, 3}, // VII
                {5, 1}, {4, 1}, {3, 1}, // iv
                {2, 2}, {0, 1}, // i
                {0, 1}, {2, 1}, {5, 1}, // VI
                {4, 2}, {1, 1}, // v
                {0, 3}},
            .leadIndex = 0.8,
            .pluckDecay = 3.5,
            .padLevel = 0.06,
            .seed = 0x51a7e002},
        // A lively F major piece over IV-V-iii-vi with a syncopated tune, closing ii-V7-I.
        {.tonic = 65,
            .minor = false,
            .bpm = 116,
            .beatsPerBar = 4,
            .chords = {3, 4, 2, 5, 3, 4, 2, 5, 3, 4, 2, 5, 1, 4, 0, 0},
            .arpeggio = {0, 2, 3, 2, 4, 2, 3, 2},
            .bass = {{0, 1.5, 0}, {1.5, 1, 0}, {3, 1, 2}},
            .bassBar = 2,
            .melodyBar = 4,
            .melody = {{7, 1.5}, {5, 1}, {3, 1.5}, // IV
                {4, 1.5}, {6, 1}, {8, 1.5}, // V
                {6, 1.5}, {4, 1}, {2, 1.5}, // iii
                {5, 2}, {7, 1}, {9, 1}, // vi
                {7, 1.5}, {8, 0.5}, {7, 1}, {5, 1}, // IV
                {6, 1.5}, {4, 0.5}, {6, 1}, {8, 1}, // V
                {9, 2}, {8, 1}, {6, 1}, // iii
                {5, 3}, {4, 1}, // vi
                {3, 1}, {5, 1}, {8, 2}, // ii
                {4, 1}, {6, 1}, {8, 1}, {10, 1}, // V7
                {9, 1.5}, {8, 0.5}, {7, 6}}, // I
            .leadIndex = 1.8,
            .pluckDecay = 1.8,
            .padLevel = 0.035,
            .seed = 0x51a7e003},
    };
    return all;
}

class Rng
{
public:
    explicit Rng(std::uint64_t seed)
        : m_state(seed)
    { }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double bipolar() { return 2 * uniform() - 1; }

private:
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t m_state;
};

double noteHz(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

int degreeToMidi(const Song &song, int base, int degree)
{
    static constexpr std::array<int, 7> major {0, 2, 4, 5, 7, 9, 11};
    static constexpr std::array<int, 7> minor {0, 2, 3, 5, 7, 8, 10};
    const int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    const int step = degree - 7 * octave;
    return base + 12 * octave + (song.minor ? minor : major)[static_cast<std::size_t>(step)];
}

// Chord tone k of the triad on root: root, third, fifth, then again an octave up.
int chordDegree(int root, int k)
{
    return root + 2 * (k % 3) + 7 * (k / 3);
}

std::size_t toFrames(double seconds)
{
    return static_cast<std::size_t>(std::llround(std::max(0.0, seconds) * kRate));
}

// Raised-cosine ramp from 0 to 1 as x goes from 0 to 1.
double ramp(double x)
{
    return x <= 0 ? 0 : x >= 1 ? 1 : 0.5 - 0.5 * std::cos(kPi * x);
}

// One period of a waveform made of a few harmonics, read with linear interpolation.
class Wavetable
{
public:
    explicit Wavetable(std::initializer_list<double> harmonics)
        : m_table(kSize + 1)
    {
        for (std::size_t i = 0; i <= kSize; ++i) {
            double k = 1;
            for (const double amplitude : harmonics)
                m_table[i] += amplitude * std::sin(2 * kPi * k++ * static_cast<double>(i) / kSize);
        }
    }
    double at(double phase) const
    {
        const double x = (phase - std::floor(phase)) * kSize;
        const auto i = static_cast<std::size_t>(x);
        return m_table[i] + (x - static_cast<double>(i)) * (m_table[i + 1] - m_table[i]);
    }

private:
    static constexpr std::size_t kSize = 4096;
    std::vector<double> m_table;
};

// Karplus-Strong plucked string, tuned with an all-pass for the fractional part of the period.
std::vector<double> pluck(double hz, double seconds, double t60, Rng &rng)
{
    const double loopDelay = kRate / hz - 0.5; // the averaging filter adds half a sample
    const auto length = static_cast<std::size_t>(loopDelay - 0.1);
    const double fraction = loopDelay - static_cast<double>(length);
    const double allpass = (1 - fraction) / (1 + fraction);
    const double loss = std::pow(10.0, -3.0 / (t60 * hz));

    // A softened noise burst: a finger rather than a pick.
    std::vector<double> line(length);
    double smooth = 0;
    double softer = 0;
    double mean = 0;
    for (double &v : line) {
        smooth += 0.4 * (rng.bipolar() - smooth);
        softer += 0.4 * (smooth - softer);
        v = softer;
        mean += v;
    }
    mean /= static_cast<double>(length);
    double peak = 1e-9;
    for (double &v : line) {
        v -= mean;
        peak = std::max(peak, std::abs(v));
    }
    for (double &v : line)
        v /= peak;

    const std::size_t held = toFrames(seconds);
    const std::size_t damp = toFrames(0.06);
    const std::size_t onset = toFrames(0.002);
    std::vector<double> out(held + damp);
    std::size_t pos = 0;
    double previous = 0;
    double apIn = 0;
    double apOut = 0;
    double tone = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double x = line[pos];
        // The ramp takes the click off the start without dulling the pluck.
        const double attack = ramp(static_cast<double>(i) / static_cast<double>(onset));
        const double release = i < held
            ? 1.0
            : 1.0 - ramp(static_cast<double>(i - held) / static_cast<double>(damp));
        tone += 0.5 * (x - tone); // rounds off the edge of the noise burst
        out[i] = tone * attack * release;
        const double lowpassed = loss * 0.5 * (x + previous);
        previous = x;
        apOut = allpass * lowpassed + apIn - allpass * apOut;
        apIn = lowpassed;
        line[pos] = apOut;
        pos = (pos + 1) % length;
    }
    return out;
}

// A soft sustained voice with slow attack and release, for the chords.
std::vector<double> pad(double hz, double seconds)
{
    static const Wavetable wave {1.0, 0.3, 0.12, 0.05};
    constexpr double attack = 0.5;
    constexpr double release = 1.0;
    const std::size_t held = toFrames(seconds);
    std::vector<double> out(held + toFrames(release));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env
            = ramp(t / attack) * (i < held ? 1.0 : 1.0 - ramp((t - seconds) / release));
        out[i] = env * wave.at(hz * t);
    }
    return out;
}

// A round electric-bass-like tone that swells a little and then settles.
std::vector<double> bass(double hz, double seconds)
{
    static const Wavetable wave {1.0, 0.35, 0.1, 0.03};
    constexpr double release = 0.08;
    const std::size_t held = toFrames(seconds);
    std::vector<double> out(held + toFrames(release));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = ramp(t / 0.008) * (0.45 + 0.55 * std::exp(-t / 0.35))
            * (i < held ? 1.0 : 1.0 - ramp((t - seconds) / release));
        out[i] = env * wave.at(hz * t);
    }
    return out;
}

// A two-operator FM voice for the tune: bright at the start of a note, mellow as it holds,
// with a delayed gentle vibrato.
std::vector<double> lead(double hz, double seconds, double index)
{
    constexpr double release = 0.35;
    const std::size_t held = toFrames(seconds);
    std::vector<double> out(held + toFrames(release));
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double vibrato = 0.003 * ramp((t - 0.3) / 0.4) * std::sin(2 * kPi * 5.0 * t);
        phase += hz * (1 + vibrato) / kRate;
        const double modulation = index * (0.25 + 0.75 * std::exp(-t / 0.3));
        const double env = ramp(t / 0.015) * (0.55 + 0.45 * std::exp(-t / 0.5))
            * (i < held ? 1.0 : 1.0 - ramp((t - seconds) / release));
        out[i] = env * std::sin(2 * kPi * phase + modulation * std::sin(2 * kPi * phase));
    }
    return out;
}

struct Bus
{
    explicit Bus(std::size_t frames)
        : left(frames)
        , right(frames)
    { }
    std::vector<double> left;
    std::vector<double> right;
};

// The dry mix and what is sent to the echo and the reverb.
struct Mix
{
    explicit Mix(std::size_t frames)
        : dry(frames)
        , send(frames)
    { }
    Bus dry;
    Bus send;

    // Adds a mono voice at a position in the stereo field (-1 left, 1 right), equal power.
    void add(double start, const std::vector<double> &voice, double gain, double pan, double wet)
    {
        const double angle = (pan + 1) * kPi / 4;
        const double left = gain * std::cos(angle);
        const double right = gain * std::sin(angle);
        const std::size_t first = toFrames(start);
        for (std::size_t i = 0; i < voice.size() && first + i < dry.left.size(); ++i) {
            dry.left[first + i] += left * voice[i];
            dry.right[first + i] += right * voice[i];
            send.left[first + i] += wet * left * voice[i];
            send.right[first + i] += wet * right * voice[i];
        }
    }
};

// Ping-pong echo with darker repeats.
void addEcho(const Bus &in, Bus &out, double delay, double feedback, double level)
{
    const std::size_t length = toFrames(delay);
    std::vector<double> left(length);
    std::vector<double> right(length);
    std::size_t pos = 0;
    double tone = 0;
    for (std::size_t n = 0; n < in.left.size(); ++n) {
        const double l = left[pos];
        const double r = right[pos];
        tone += 0.4 * (r - tone);
        left[pos] = 0.5 * (in.left[n] + in.right[n]) + feedback * tone;
        right[pos] = l;
        out.left[n] += level * l;
        out.right[n] += level * r;
        pos = (pos + 1) % length;
    }
}

class Comb
{
public:
    explicit Comb(std::size_t length)
        : m_buffer(length)
    { }
    double process(double x)
    {
        const double y = m_buffer[m_pos];
        m_store = y * 0.7 + m_store * 0.3; // damping: the room absorbs highs first
        m_buffer[m_pos] = x + 0.8 * m_store;
        m_pos = (m_pos + 1) % m_buffer.size();
        return y;
    }

private:
    std::vector<double> m_buffer;
    std::size_t m_pos = 0;
    double m_store = 0;
};

class Allpass
{
public:
    explicit Allpass(std::size_t length)
        : m_buffer(length)
    { }
    double process(double x)
    {
        const double stored = m_buffer[m_pos];
        m_buffer[m_pos] = x + 0.5 * stored;
        m_pos = (m_pos + 1) % m_buffer.size();
        return stored - x;
    }

private:
    std::vector<double> m_buffer;
    std::size_t m_pos = 0;
};

// A small Schroeder-style room: parallel combs into series all-passes, spread across channels.
void addReverb(const Bus &in, Bus &out, double level)
{
    constexpr std::array<std::size_t, 6> combs {1116, 1188, 1277, 1356, 1422, 1491};
    constexpr std::array<std::size_t, 2> allpasses {556, 441};
    constexpr std::size_t spread = 23;
    for (int channel = 0; channel < 2; ++channel) {
        const std::size_t offset = channel == 0 ? 0 : spread;
        std::vector<Comb> bank;
        bank.reserve(combs.size());
        for (const std::size_t length : combs)
            bank.emplace_back(length + offset);
        std::vector<Allpass> chain;
        chain.reserve(allpasses.size());
        for (const std::size_t length : allpasses)
            chain.emplace_back(length + offset);
        auto &target = channel == 0 ? out.left : out.right;
        for (std::size_t n = 0; n < in.left.size(); ++n) {
            const double x = 0.015 * (in.left[n] + in.right[n]);
            double y = 0;
            for (Comb &comb : bank)
                y += comb.process(x);
            for (Allpass &stage : chain)
                y = stage.process(y);
            target[n] += level * y;
        }
    }
}

std::vector<std::int16_t> render(const Song &song)
{
    const double beat = 60.0 / song.bpm;
    const double barLength = beat * song.beatsPerBar;
    const auto bars = static_cast<int>(song.chords.size());
    const double length = bars * barLength + kTail;
    Mix mix(toFrames(length));
    Rng rng(song.seed);

    for (int bar = 0; bar < bars; ++bar) {
        const int root = song.chords[static_cast<std::size_t>(bar)];
        const double start = bar * barLength;
        const bool last = bar + 1 == bars;
        // Keep the chords near the tonic below the tune, folding high roots down an octave.
        const int chordRoot = root >= 5 ? root - 7 : root;
        const int chordBase = song.tonic - 12;

        for (int k = 0; k < 3; ++k) {
            const double hz = noteHz(degreeToMidi(song, chordBase, chordDegree(chordRoot, k)));
            const double held = last ? barLength + 1.5 : barLength;
            // Two voices a few cents apart, one on each side, make the chords wide.
            mix.add(start, pad(hz * std::pow(2.0, -5 / 1200.0), held), song.padLevel, -0.7, 0.5);
            mix.add(start, pad(hz * std::pow(2.0, 5 / 1200.0), held), song.padLevel, 0.7, 0.5);
        }

        if (last) {
            for (int k = 0; k < 5; ++k) {
                const double hz = noteHz(degreeToMidi(song, chordBase, chordDegree(chordRoot, k)));
                mix.add(start + 0.045 * k, pluck(hz, kTail, song.pluckDecay + 1.0, rng), 0.2,
                    -0.4 + 0.2 * k, 0.4);
            }
        } else {
            const int eighths = song.beatsPerBar * 2;
            for (int e = 0; e < eighths; ++e) {
                const int tone = song.arpeggio[static_cast<std::size_t>(e) % song.arpeggio.size()];
                const double hz
                    = noteHz(degreeToMidi(song, chordBase, chordDegree(chordRoot, tone)));
                // A human hand: slightly uneven timing and touch, stronger on the beat.
                const double when = start + e * beat / 2 + 0.006 * rng.bipolar();
                const double touch = (e % 2 == 0 ? 1.0 : 0.8) * (0.85 + 0.15 * rng.uniform());
                // Strings are damped just after the chord changes, so harmonies do not smear.
                const double ring = std::min(1.5, start + barLength + 0.15 - when);
                mix.add(std::max(0.0, when), pluck(hz, ring, song.pluckDecay, rng), 0.2 * touch,
                    -0.4 + 0.2 * tone, 0.35);
            }
        }

        if (bar >= song.bassBar) {
            const int bassRoot = root >= 4 ? root - 7 : root;
            const int bassBase = song.tonic - 24;
            if (last) {
                mix.add(start, bass(noteHz(degreeToMidi(song, bassBase, bassRoot)), 3.5), 0.3, 0.0,
                    0.1);
            } else {
                for (const BassNote &note : song.bass) {
                    const double hz
                        = noteHz(degreeToMidi(song, bassBase, chordDegree(bassRoot, note.tone)));
                    mix.add(start + note.beat * beat, bass(hz, note.beats * beat * 0.92), 0.3, 0.0,
                        0.1);
                }
            }
        }
    }

    double when = song.melodyBar * barLength;
    for (const Note &note : song.melody) {
        const double hz = noteHz(degreeToMidi(song, song.tonic, note.degree));
        mix.add(when, lead(hz, note.beats * beat * 0.95, song.leadIndex),
            0.17 * (0.95 + 0.05 * rng.uniform()), 0.15, 0.6);
        when += note.beats * beat;
    }

    Bus out = mix.dry;
    addEcho(mix.send, out, 0.75 * beat, 0.35, 0.25);
    addReverb(mix.send, out, 0.9);

    const std::size_t frames = out.left.size();
    const std::size_t fadeIn = toFrames(0.02);
    const std::size_t fadeOut = toFrames(kFadeOut);
    double peak = 1e-9;
    for (std::size_t n = 0; n < frames; ++n) {
        const double in = ramp(static_cast<double>(n) / static_cast<double>(fadeIn));
        const double outFade = n + fadeOut < frames
            ? 1.0
            : ramp(static_cast<double>(frames - n) / static_cast<double>(fadeOut));
        out.left[n] *= in * outFade;
        out.right[n] *= in * outFade;
        peak = std::max({peak, std::abs(out.left[n]), std::abs(out.right[n])});
    }

    const double scale = 32767.0 * std::pow(10.0, kPeakDb / 20.0) / peak;
    std::vector<std::int16_t> pcm(frames * 2);
    for (std::size_t n = 0; n < frames; ++n) {
        pcm[2 * n] = static_cast<std::int16_t>(std::lround(out.left[n] * scale));
        pcm[2 * n + 1] = static_cast<std::int16_t>(std::lround(out.right[n] * scale));
    }
    return pcm;
}

} // namespace

std::vector<std::int16_t> renderDemoTrack(int index)
{
    if (index < 0 || index >= kDemoTrackCount)
        throw std::out_of_range("no demo track " + std::to_string(index));
    return render(songs()[static_cast<std::size_t>(index)]);
}

} // namespace mkdisc
