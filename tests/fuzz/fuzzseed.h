// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fuzztoc.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// What the seed writers share: the bytes that pick a disc (fuzztoc.h), and a seed file made of
// them and the answer read for that disc.

/// The first FuzzTocBytes bytes of an input that picks the disc fuzzToc() makes of them.
inline QByteArray pickOf(unsigned char tracks, unsigned char dataTrack, unsigned char seconds)
{
    QByteArray pick(FuzzTocBytes, '\0');
    pick[0] = char(tracks);
    pick[1] = char(dataTrack);
    pick[2] = char(seconds);
    return pick;
}

/// Writes `pick` and then `answer` as the seed `name` in `folder`.
inline bool writeSeed(
    const QDir &folder, const QString &name, const QByteArray &pick, const QByteArray &answer)
{
    QFile file(folder.filePath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(pick + answer) == pick.size() + answer.size();
}
