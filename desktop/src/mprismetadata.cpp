#include "mprismetadata.h"

#include <QDBusObjectPath>
#include <QStringList>

#include <algorithm>

namespace {
constexpr qint64 MicrosecondsPerSecond = 1'000'000;

QVariant objectPath(const QString &path)
{
    return QVariant::fromValue(QDBusObjectPath(path));
}
} // namespace

QVariantMap mprisMetadata(const Toc &toc, int trackIndex, const DiscTitles &titles)
{
    if (trackIndex < 0 || trackIndex >= toc.trackCount())
        return {{QStringLiteral("mpris:trackid"),
            objectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};

    const TocTrack &track = toc.tracks.at(trackIndex);
    const int end
        = trackIndex + 1 < toc.trackCount() ? toc.tracks.at(trackIndex + 1).start : toc.leadOut;
    const qint64 frames = std::max(0, end - track.start);
    const TrackTitle named = titles.tracks.value(track.number);
    const QString artist = named.performer.isEmpty() ? titles.performer : named.performer;

    QVariantMap metadata {
        {QStringLiteral("mpris:trackid"),
            objectPath(
                QStringLiteral("/org/mpris/MediaPlayer2/spindeck/track/%1").arg(track.number))},
        {QStringLiteral("mpris:length"), frames * MicrosecondsPerSecond / FramesPerSecond},
        {QStringLiteral("xesam:trackNumber"), track.number},
        {QStringLiteral("xesam:title"),
            named.title.isEmpty() ? QStringLiteral("Track %1").arg(track.number) : named.title},
    };
    if (!titles.title.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), titles.title);
    if (!artist.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList {artist});
    return metadata;
}
