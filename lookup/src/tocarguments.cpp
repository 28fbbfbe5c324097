#include "tocarguments.h"

#include <QRegularExpression>

namespace {
constexpr int MaxTracks = 99;
}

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

std::optional<Toc> tocFromArguments(const QStringList &arguments)
{
    static const QRegularExpression trackForm(
        QStringLiteral("^([0-9]{1,2}):([0-9]{1,7})(:data)?$"));
    static const QRegularExpression frameForm(QStringLiteral("^[0-9]{1,7}$"));
    if (arguments.size() < 2 || arguments.size() > MaxTracks + 1
        || !frameForm.match(arguments.first()).hasMatch())
        return std::nullopt;
    Toc toc;
    toc.leadOut = arguments.first().toInt();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QRegularExpressionMatch match = trackForm.match(arguments[i]);
        if (!match.hasMatch())
            return std::nullopt;
        toc.tracks.append(
            {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).isEmpty()});
    }
    return toc;
}
