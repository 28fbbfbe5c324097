#pragma once

#include "disctitles.h"

#include <QTest>

// Readable titles in QCOMPARE's failure messages.
inline char *toString(const DiscTitles &titles)
{
    QString text = QStringLiteral("{\"%1\" by \"%2\"").arg(titles.title, titles.performer);
    for (auto track = titles.tracks.cbegin(); track != titles.tracks.cend(); ++track)
        text += QStringLiteral(", %1: \"%2\" by \"%3\"")
                    .arg(track.key())
                    .arg(track->title, track->performer);
    return QTest::toString(text + u'}');
}

inline DiscTitles discTitles(
    const QString &title, const QString &performer, const QMap<int, TrackTitle> &tracks)
{
    return {title, performer, tracks};
}

Q_DECLARE_METATYPE(DiscTitles)
