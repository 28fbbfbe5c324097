// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "disctitles.h"
#include "toc.h"

#include <QByteArray>
#include <QString>

/// What came back for one request.
struct HttpAnswer
{
    int status = 0; ///< the HTTP status; 0 when none came
    QByteArray body;
    QString transportError; ///< why the transfer failed (time-out, refused, cut off); empty when it
                            ///< went through
};

/// What an answer means for the disc.
struct LookupAnswer
{
    enum Kind {
        Titles, ///< the disc's titles
        NotFound, ///< the server knows no titles for the disc: worth keeping, not worth asking
                  ///< again
        Retry, ///< the server or the way to it is busy or down: ask again later
        Failed, ///< asking again would get the same useless answer
    };
    Kind kind = Failed;
    DiscTitles titles;
    QString error; ///< why, for Retry and Failed
};

/// Sorts an answer to the disc-ID request: 200 with titles, 200 without a release for the disc
/// and 404 are answers; 429, 502, 503, 504 and failed transfers are worth a retry; anything else,
/// an unreadable body included, is a failure. Of several releases, the one for a user in
/// `territory` is taken (parseDiscIdResponse).
LookupAnswer interpretAnswer(
    const HttpAnswer &answer, const QString &discId, const Toc &toc, const QString &territory = {});
