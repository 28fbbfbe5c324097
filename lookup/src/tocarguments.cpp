// SPDX-License-Identifier: GPL-3.0-or-later
#include "tocarguments.h"

#include <QRegularExpression>

namespace {
constexpr int MaxTracks = 99;
}

// The lead-out comes first, then one argument per track. A lead-out of 200000 with audio at 0 and
// data at 150000 gives "200000", "1:0" and "2:150000:data".
QStringList tocArguments(const Toc &toc)
{
    QStringList arguments {QString::number(toc.leadOut)};
    for (const TocTrack &track : toc.tracks) {
        arguments += QStringLiteral("%1:%2%3")
                         .arg(track.number)
                         .arg(track.start)
                         .arg(track.audio ? QString() : QStringLiteral(":data"));
    }
    return arguments;
}

// Reads back what tocArguments() writes. Only the form is checked, not whether numbers and starts
// rise; discIdToc() does that for the disc ID.
std::optional<Toc> tocFromArguments(const QStringList &arguments)
{
    static const QRegularExpression trackForm(
        QStringLiteral("^([0-9]{1,2}):([0-9]{1,7})(:data)?$"));
    static const QRegularExpression frameForm(QStringLiteral("^[0-9]{1,7}$"));
    // At least one track must follow the lead-out. The limit of seven digits keeps each number
    // well within an int.
    if (arguments.size() < 2 || arguments.size() > MaxTracks + 1
        || !frameForm.match(arguments.first()).hasMatch())
        return std::nullopt;
    Toc toc;
    toc.leadOut = arguments.first().toInt();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QRegularExpressionMatch match = trackForm.match(arguments[i]);
        if (!match.hasMatch())
            return std::nullopt;
        // An empty third capture means there was no ":data" suffix, so the track is audio.
        toc.tracks.append(
            {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).isEmpty()});
    }
    return toc;
}

// The option must come first, because lookupFromArguments() looks for it nowhere else.
QStringList lookupArguments(const LookupRequest &request)
{
    QStringList arguments = tocArguments(request.toc);
    if (request.wanted == LookupWanted::AccurateRipOnly)
        arguments.prepend(QString::fromLatin1(AccurateRipOnlyOption));
    return arguments;
}

std::optional<LookupRequest> lookupFromArguments(const QStringList &arguments)
{
    LookupRequest request;
    QStringList disc = arguments;
    // The check for an empty list has to come first, as constFirst() needs an element. Without the
    // option, wanted keeps its default.
    if (!disc.isEmpty() && disc.constFirst() == QLatin1String(AccurateRipOnlyOption)) {
        request.wanted = LookupWanted::AccurateRipOnly;
        disc.removeFirst();
    }
    // What follows is numbers alone: a second option, or one anywhere else, is refused there.
    const std::optional<Toc> toc = tocFromArguments(disc);
    if (!toc)
        return std::nullopt;
    request.toc = *toc;
    return request;
}
