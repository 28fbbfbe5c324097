// SPDX-License-Identifier: GPL-3.0-or-later
#include "mprismetadata.h"

#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {
constexpr qint64 MicrosecondsPerSecond = 1'000'000;

QVariant objectPath(const QString &path)
{
    // Wrapped as QDBusObjectPath so that it travels as a D-Bus object path, the type MPRIS gives
    // `mpris:trackid`, and not as a string.
    return QVariant::fromValue(QDBusObjectPath(path));
}
} // namespace

QVariantMap mprisMetadata(const Toc &toc, int trackIndex, const DiscTitles &titles,
    const QMap<int, AccurateRipResult> &accurateRip)
{
    // A disc without tracks ends here whatever the index, which also keeps at() below within
    // range.
    if (trackIndex < 0 || trackIndex >= toc.trackCount())
        return {{QStringLiteral("mpris:trackid"),
            objectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};

    // The index only finds the entry; titles, results and the track id go by `track.number`. On a
    // disc numbered from 5, index 0 gives track/5.
    const TocTrack &track = toc.tracks.at(trackIndex);
    const int end
        = trackIndex + 1 < toc.trackCount() ? toc.tracks.at(trackIndex + 1).start : toc.leadOut;
    // Never negative, even if the end lies before the start. 64 bits because the product with a
    // million passes 32 bits from 2148 frames on; multiplying before dividing keeps the fraction
    // of a second.
    const qint64 frames = std::max(0, end - track.start);
    // Cleaned on the way out, whatever way the titles came in: what reaches the bus is text a
    // panel can show as it is.
    const QString artist = trackPerformer(titles, track.number);
    const QString album = cleanTitleText(titles.title);

    QVariantMap metadata {
        {QStringLiteral("mpris:trackid"),
            objectPath(
                QStringLiteral("/org/mpris/MediaPlayer2/spindeck/track/%1").arg(track.number))},
        {QStringLiteral("mpris:length"), frames * MicrosecondsPerSecond / FramesPerSecond},
        {QStringLiteral("xesam:trackNumber"), track.number},
        {QStringLiteral("xesam:title"), trackTitleText(titles, track.number)},
    };
    // Unknown values leave their key out instead of sending an empty one.
    if (!album.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), album);
    // MPRIS defines artists and comments as lists of strings, hence a list of one.
    if (!artist.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList {artist});
    const QString albumArtist = cleanTitleText(titles.performer);
    if (!albumArtist.isEmpty())
        metadata.insert(QStringLiteral("xesam:albumArtist"), QStringList {albumArtist});
    if (titles.discNumber > 0)
        metadata.insert(QStringLiteral("xesam:discNumber"), titles.discNumber);
    if (!titles.coverFile.isEmpty()) {
        metadata.insert(QStringLiteral("mpris:artUrl"),
            QUrl::fromLocalFile(titles.coverFile).toString(QUrl::FullyEncoded));
    }
    // value() gives a default-constructed result for a track that has no entry.
    const QString verdict = accurateRipText(accurateRip.value(track.number));
    if (!verdict.isEmpty())
        metadata.insert(QStringLiteral("xesam:comment"), QStringList {verdict});
    return metadata;
}
