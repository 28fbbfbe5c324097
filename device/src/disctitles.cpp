#include "disctitles.h"

namespace {
QString either(const QString &first, const QString &second)
{
    return first.isEmpty() ? second : first;
}
} // namespace

DiscTitles mergedTitles(const DiscTitles &own, const DiscTitles &other)
{
    DiscTitles merged = other;
    merged.title = either(own.title, other.title);
    merged.performer = either(own.performer, other.performer);
    for (auto track = own.tracks.cbegin(); track != own.tracks.cend(); ++track) {
        TrackTitle &entry = merged.tracks[track.key()];
        entry.title = either(track->title, entry.title);
        entry.performer = either(track->performer, entry.performer);
    }
    return merged;
}

QString trackTitleText(const DiscTitles &titles, int trackNumber)
{
    const QString title = titles.tracks.value(trackNumber).title;
    return title.isEmpty() ? QStringLiteral("Track %1").arg(trackNumber) : title;
}

QString trackPerformer(const DiscTitles &titles, int trackNumber)
{
    return either(titles.tracks.value(trackNumber).performer, titles.performer);
}
