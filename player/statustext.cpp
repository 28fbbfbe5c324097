#include "statustext.h"

#include "tmsf.h"

QString statusText(std::uint32_t position, const std::function<int()> &trackCount, int playing)
{
    const QString noDisc = QStringLiteral("Please Insert CD");
    if (trackCount() == 0)
        return noDisc;
    if (trackCount() > 1000)
        return noDisc;
    const int tracks = trackCount();
    if (tracks < 0)
        return noDisc;
    const int seconds = tmsfSeconds(position);
    if (playing == 1 || seconds > 2) {
        return QStringLiteral("Track: ") + QString::number(tmsfTrack(position))
            + QStringLiteral("      Time: ") + QString::number(tmsfMinutes(position))
            + QLatin1Char(':') + QString::number(seconds);
    }
    return QStringLiteral("Tracks: ") + QString::number(tracks);
}

QString statusText(std::uint32_t position, int tracks, int playing)
{
    return statusText(
        position, [tracks] { return tracks; }, playing);
}

QString trackText(int track)
{
    return QStringLiteral("Track: ") + QString::number(track);
}
