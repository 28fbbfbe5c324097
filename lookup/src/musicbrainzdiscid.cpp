// SPDX-License-Identifier: GPL-3.0-or-later
#include "musicbrainzdiscid.h"

#include <discid/discid.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>

namespace {
// Disc IDs count frames from the start of the lead-in, two seconds before logical sector 0.
constexpr int LeadIn = 2 * FramesPerSecond;
// Longer than any disc; keeps a hostile TOC's numbers far from overflow.
constexpr int MaxFrames = 100 * 60 * FramesPerSecond;
constexpr int MaxTrackNumber = 99;

struct DiscIdToc
{
    int first = 0;
    int last = 0;
    // Indexed by track number, not by position in the TOC, so entries outside first to last stay
    // 0.
    std::array<int, MaxTrackNumber + 1> offsets {}; // [0]: the lead-out
};

using DiscIdHandle = std::unique_ptr<DiscId, decltype(&discid_free)>;

// Describes the disc from its first audio track to its last, leaving out data tracks at either end
// but keeping one between audio tracks. Gives nothing when there is no audio, when numbers skip or
// repeat, when starts do not rise, or when a position is out of range.
std::optional<DiscIdToc> discIdToc(const Toc &toc)
{
    const auto &tracks = toc.tracks;
    const auto isAudio = [](const TocTrack &track) { return track.audio; };
    const auto firstAudio = std::find_if(tracks.cbegin(), tracks.cend(), isAudio);
    if (firstAudio == tracks.cend())
        return std::nullopt;
    // base() of a reverse iterator points one past the element found, hence the step back. The
    // search cannot fail here, because firstAudio has already shown that an audio track exists.
    const auto lastAudio = std::find_if(tracks.crbegin(), tracks.crend(), isAudio).base() - 1;

    DiscIdToc result;
    result.first = firstAudio->number;
    result.last = lastAudio->number;
    int expectedNumber = result.first;
    int previousStart = -1;
    for (auto track = firstAudio; track <= lastAudio; ++track) {
        if (track->number != expectedNumber++ || track->number < 1
            || track->number > MaxTrackNumber)
            return std::nullopt;
        // previousStart begins at -1, so a first start of 0 passes while a negative or repeated
        // one is refused.
        if (track->start <= previousStart || track->start > MaxFrames)
            return std::nullopt;
        result.offsets[track->number] = track->start + LeadIn;
        previousStart = track->start;
    }
    const auto next = lastAudio + 1;
    // With a data track after the audio, the audio session ends DataSessionGap before that track,
    // not at the disc's own lead-out. That next start has not been range-checked, so the
    // subtraction is done in 64 bits.
    const qint64 leadOut
        = next != tracks.cend() ? qint64(next->start) - DataSessionGap : qint64(toc.leadOut);
    if (leadOut <= previousStart || leadOut > MaxFrames)
        return std::nullopt;
    result.offsets[0] = int(leadOut) + LeadIn;
    return result;
}
} // namespace

QString musicBrainzDiscId(const Toc &toc)
{
    std::optional<DiscIdToc> disc = discIdToc(toc);
    if (!disc)
        return {};
    const DiscIdHandle handle(discid_new(), &discid_free);
    if (!handle || !discid_put(handle.get(), disc->first, disc->last, disc->offsets.data()))
        return {};
    // The text belongs to the handle, which is freed on return, so it is copied into the QString
    // first.
    return QString::fromLatin1(discid_get_id(handle.get()));
}

bool isDiscId(const QString &id)
{
    // Checked by hand: the player asks this of every disc, and a regular expression would be the
    // only one it compiles.
    constexpr qsizetype DiscIdLength = 28;
    return id.size() == DiscIdLength && std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'_' || c == u'-';
    });
}

// Data tracks get no entry, so a position in the result is not a position in toc.tracks. The TOC
// is not checked here: starts that run backwards give negative lengths.
QList<int> audioTrackLengths(const Toc &toc)
{
    const auto &tracks = toc.tracks;
    qsizetype lastAudio = tracks.size() - 1;
    while (lastAudio >= 0 && !tracks[lastAudio].audio)
        --lastAudio;

    QList<int> lengths;
    for (qsizetype i = 0; i <= lastAudio; ++i) {
        if (!tracks[i].audio)
            continue;
        // A track runs to the next start, or to the lead-out if it is the last on the disc. Only
        // the last audio track gives up DataSessionGap, and only when another track follows it.
        qint64 end = toc.leadOut;
        if (i + 1 < tracks.size())
            end = qint64(tracks[i + 1].start) - (i == lastAudio ? DataSessionGap : 0);
        lengths.append(int(std::clamp<qint64>(end - tracks[i].start, INT_MIN, INT_MAX)));
    }
    return lengths;
}
