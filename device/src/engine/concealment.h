// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toc.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>
#include <vector>

/// What became of a sample as read.
enum class SampleDamage : quint8 {
    None, ///< as on the disc, or mended
    Flagged, ///< came back, but the drive's error pointers say it is wrong
    Lost, ///< nothing came back (a frame that could not be read), or it was muted
};

/// One channel of a stretch of sound, a sample after another, with what each suffered.
struct SoundChannel
{
    std::vector<int> samples;
    std::vector<SampleDamage> damage;

    int size() const { return int(samples.size()); }
};

/// A flagged run of at most this many samples of a channel (10 ms) is interpolated; a longer one
/// is muted. A run at the very start of a stream holds the first good sample.
inline constexpr int MaxInterpolatedRun = 441;
/// A flagged run of at most this many samples is interpolated by a cubic through two good samples
/// either side; a longer one by a straight line, as a cubic stretched that far overshoots.
inline constexpr int MaxCubicRun = 8;
/// The ramp into and out of silence: 3 ms.
inline constexpr int RampSamples = 132;

/// Whether the C2 error pointers `errors` (a bit per byte of audio, most significant first) flag
/// stereo sample `sample`'s channel `channel`: either of its two bytes.
bool sampleFlagged(QByteArrayView errors, int sample, int channel);

/// Whether any bit of `errors` is set.
bool anyFlagged(QByteArrayView errors);
/// Mends `bytes` bytes of sound (`sound`, its C2 bits `errors`) with a read of the same again
/// (`again`, `againErrors`): each flagged byte that came back unflagged is taken. Returns whether
/// a flag is left.
bool mendWith(char *sound, quint8 *errors, const char *again, const quint8 *againErrors, int bytes);

/// Appends the frames of `sound` (whole frames, 16-bit stereo) to `left` and `right`, with the
/// damage their C2 bits `errors` (empty: none) and `unreadable` (bit i: frame i could not be
/// read) say.
void appendFrames(SoundChannel &left, SoundChannel &right, QByteArrayView sound,
    QByteArrayView errors, quint32 unreadable);

/// Conceals samples [from, to) of `channel`, as a hardware player does. What lies before `from`
/// was heard already (its damage None, or Lost where it was muted); what lies from `to` on
/// follows, as far as it is known. `openGap`: the sound heard last was silence whose end was not
/// known then.
///
/// A flagged run with good samples either side, at most MaxInterpolatedRun long, is interpolated
/// from them. Anything else bad (a lost frame, a longer run, a run whose end is not known yet) is
/// silence, which fades from the last level heard down to zero and back up to the next good
/// sample over RampSamples, inside the silence, so that no good sample is touched and nothing
/// shifts. Where the silence's end came too late for that (it was heard before its end was
/// known), the music after it fades in instead.
///
/// Marks in `changed` (one flag a sample of [from, to)) what it changed, and the damage of what it
/// muted in [from, to) as Lost; interpolated samples stay Flagged, so that a run cut by `to`
/// is interpolated alike on either side of the cut.
void concealChannel(
    SoundChannel &channel, int from, int to, bool openGap, std::vector<bool> &changed);

/// Conceals a stream of pieces of sound, taken in the order they are heard: keeps what is needed
/// of the sound heard before. A value object with no thread of its own.
class Concealer
{
public:
    /// Samples of the sound heard last kept for the next piece: enough for a ramp to finish.
    static constexpr int HistorySamples = 2 * RampSamples + MaxCubicRun + 8;
    /// Samples of what follows a piece worth looking at: a flagged run's whole length and good
    /// samples after it.
    static constexpr int LookaheadSamples = MaxInterpolatedRun + MaxCubicRun + RampSamples;

    /// A new stream: nothing heard before.
    void reset();
    /// Conceals the frames of `sound` in place, whose damage `errors` and `unreadable` say (as
    /// for appendFrames()); `left` and `right` hold what follows them as far as it is known.
    /// Returns the number of stereo samples of each frame it changed.
    QList<int> conceal(QByteArray &sound, QByteArrayView errors, quint32 unreadable,
        SoundChannel left, SoundChannel right);

private:
    std::array<SoundChannel, 2> m_history;
    std::array<bool, 2> m_openGap {};
};
