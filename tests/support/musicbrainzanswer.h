// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toc.h"

#include <QByteArray>
#include <QString>

/// What MusicBrainz's web service answers (WS/2, JSON) for a disc it knows: one release by
/// `artist`, its medium holding the disc `toc` with tracks of the disc's lengths, titled
/// `trackTitle` with %1 for the track's number.
QByteArray musicBrainzAnswer(
    const Toc &toc, const QString &album, const QString &artist, const QString &trackTitle);

/// The releases of compilationAnswer().
inline const QString UkEdition = QStringLiteral("11111111-1111-4111-8111-111111111111");
inline const QString FrEdition = QStringLiteral("22222222-2222-4222-8222-222222222222");

/// What MusicBrainz answers for `toc` as the second disc of a two-disc compilation by "Various
/// Artists" that came out twice: first in GB in 1999 as "Hits of the Year" (UkEdition), then in
/// FR in 2001 as "Les Tubes de l'Année" (FrEdition). Track N is "Song N" by "Singer N".
QByteArray compilationAnswer(const Toc &toc);
