#pragma once

#include "toc.h"

#include <QByteArray>
#include <QString>

/// What MusicBrainz's web service answers (WS/2, JSON) for a disc it knows: one release by
/// `artist`, its medium holding the disc `toc` with tracks of the disc's lengths, titled
/// `trackTitle` with %1 for the track's number.
QByteArray musicBrainzAnswer(
    const Toc &toc, const QString &album, const QString &artist, const QString &trackTitle);
