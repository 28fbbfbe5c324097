// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "disctitles.h"

#include <QTest>

// Readable titles in QCOMPARE's failure messages.
inline char *toString(const DiscTitles &titles)
{
    QString text = QStringLiteral("{\"%1\" by \"%2\"").arg(titles.title, titles.performer);
    if (titles.discNumber != 0 || !titles.release.isEmpty())
        text += QStringLiteral(", disc %1 of %2").arg(titles.discNumber).arg(titles.release);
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
