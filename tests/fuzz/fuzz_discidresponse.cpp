// SPDX-License-Identifier: GPL-3.0-or-later
// One input: a few bytes that pick a disc (fuzztoc.h), then MusicBrainz's answer for it, read as
// the title lookup reads what the network sends.
#include "discidresponse.h"
#include "fuzztoc.h"
#include "musicbrainzdiscid.h"
#include "titlesentry.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Toc toc = fuzzToc(data, size);
    const std::size_t skip = size < FuzzTocBytes ? size : FuzzTocBytes;
    const QByteArray json(reinterpret_cast<const char *>(data + skip), qsizetype(size - skip));
    // The user's country, from the input's length so that the seeds' layout stays as it is.
    static const QStringList territories {QString(), u"FR"_qs, u"GB"_qs, u"US"_qs, u"XW"_qs};
    const QString &territory = territories[qsizetype(size % std::size_t(territories.size()))];
    QString error;
    const DiscTitles titles
        = parseDiscIdResponse(json, musicBrainzDiscId(toc), toc, &error, territory);
    // An answer that cannot be read gives no titles at all.
    if (!error.isEmpty() && titles != DiscTitles())
        std::abort();
    // Titles go only to the disc's audio tracks, and never past the length a title may have.
    auto tooLong = [](const QString &text) { return text.size() > MaxTitleLength; };
    if (tooLong(titles.title) || tooLong(titles.performer))
        std::abort();
    // The release names a cover file: only ever in its form.
    if ((!titles.release.isEmpty() && !isReleaseId(titles.release)) || titles.discNumber < 0
        || titles.discNumber > MaxDiscNumber)
        std::abort();
    for (auto it = titles.tracks.cbegin(); it != titles.tracks.cend(); ++it) {
        bool audioTrack = false;
        for (const TocTrack &track : toc.tracks)
            audioTrack = audioTrack || (track.number == it.key() && track.audio);
        if (!audioTrack || tooLong(it->title) || tooLong(it->performer))
            std::abort();
    }
    return 0;
}
