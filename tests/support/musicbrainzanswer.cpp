#include "musicbrainzanswer.h"

#include "musicbrainzdiscid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray musicBrainzAnswer(
    const Toc &toc, const QString &album, const QString &artist, const QString &trackTitle)
{
    const QString discId = musicBrainzDiscId(toc);
    QJsonArray tracks;
    const QList<int> lengths = audioTrackLengths(toc);
    for (int i = 0; i < lengths.size(); ++i) {
        const QString title = trackTitle.arg(i + 1);
        tracks.append(QJsonObject {{QStringLiteral("position"), i + 1},
            {QStringLiteral("number"), QString::number(i + 1)}, {QStringLiteral("title"), title},
            {QStringLiteral("length"), lengths[i] * 1000 / FramesPerSecond},
            {QStringLiteral("recording"), QJsonObject {{QStringLiteral("title"), title}}}});
    }
    const QJsonObject medium {{QStringLiteral("position"), 1},
        {QStringLiteral("discs"), QJsonArray {QJsonObject {{QStringLiteral("id"), discId}}}},
        {QStringLiteral("track-count"), int(tracks.size())}, {QStringLiteral("tracks"), tracks}};
    const QJsonObject release {{QStringLiteral("title"), album},
        {QStringLiteral("artist-credit"),
            QJsonArray {QJsonObject {
                {QStringLiteral("name"), artist}, {QStringLiteral("joinphrase"), QString()}}}},
        {QStringLiteral("media"), QJsonArray {medium}}};
    return QJsonDocument(QJsonObject {{QStringLiteral("id"), discId},
                             {QStringLiteral("releases"), QJsonArray {release}}})
        .toJson();
}
