// SPDX-License-Identifier: GPL-3.0-or-later
#include "musicbrainzanswer.h"

#include "musicbrainzdiscid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Builds disc lookup answers as JSON from a table of contents, so that the disc ID and the track
// lengths agree with the disc under test. Both functions work from the inside out: tracks go into
// a medium, media into a release, and releases into a root object that carries the disc ID. The
// first function gives one release with one medium, the second two releases that share the same
// two media.
QByteArray musicBrainzAnswer(
    const Toc &toc, const QString &album, const QString &artist, const QString &trackTitle)
{
    const QString discId = musicBrainzDiscId(toc);
    QJsonArray tracks;
    const QList<int> lengths = audioTrackLengths(toc);
    for (int i = 0; i < lengths.size(); ++i) {
        const QString title = trackTitle.arg(i + 1);
        // Multiplying before dividing keeps the milliseconds: at a CD's 75 frames a second, 1000
        // frames give 13333 instead of 13000.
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

QByteArray compilationAnswer(const Toc &toc)
{
    const QString discId = musicBrainzDiscId(toc);
    const QList<int> lengths = audioTrackLengths(toc);
    QJsonArray tracks;
    for (int i = 0; i < lengths.size(); ++i) {
        // Each track has its own artist credit, which differs from the one on the release.
        tracks.append(QJsonObject {{QStringLiteral("position"), i + 1},
            {QStringLiteral("title"), QStringLiteral("Song %1").arg(i + 1)},
            {QStringLiteral("length"), lengths[i] * 1000 / FramesPerSecond},
            {QStringLiteral("artist-credit"),
                QJsonArray {QJsonObject {
                    {QStringLiteral("name"), QStringLiteral("Singer %1").arg(i + 1)}}}}});
    }
    // This medium carries a different disc ID and no tracks, so a reader that takes the first
    // medium instead of the one with the matching ID gets no titles.
    const QJsonObject first {{QStringLiteral("position"), 1},
        {QStringLiteral("discs"),
            QJsonArray {QJsonObject {{QStringLiteral("id"), u"xKqlw2fCeZ.6vB0X5iMbmzbw2S4-"_qs}}}},
        {QStringLiteral("tracks"), QJsonArray {}}};
    const QJsonObject second {{QStringLiteral("position"), 2},
        {QStringLiteral("discs"), QJsonArray {QJsonObject {{QStringLiteral("id"), discId}}}},
        {QStringLiteral("track-count"), int(tracks.size())}, {QStringLiteral("tracks"), tracks}};
    // Both editions hold the same media, so the disc ID matches in each and cannot tell them
    // apart; ID, title, country and date do.
    const auto edition = [&](const QString &id, const QString &title, const QString &country,
                             const QString &date) {
        return QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("title"), title},
            {QStringLiteral("status"), u"Official"_qs}, {QStringLiteral("country"), country},
            {QStringLiteral("date"), date},
            {QStringLiteral("artist-credit"),
                QJsonArray {QJsonObject {{QStringLiteral("name"), u"Various Artists"_qs}}}},
            {QStringLiteral("media"), QJsonArray {first, second}}};
    };
    // The dates differ in precision too: one is a full day, the other just a year.
    const QJsonArray releases {
        edition(UkEdition, QStringLiteral("Hits of the Year"), u"GB"_qs, u"1999-11-01"_qs),
        edition(FrEdition, QStringLiteral("Les Tubes de l'Année"), u"FR"_qs, u"2001"_qs)};
    return QJsonDocument(
        QJsonObject {{QStringLiteral("id"), discId}, {QStringLiteral("releases"), releases}})
        .toJson();
}
