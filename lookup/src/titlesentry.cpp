// SPDX-License-Identifier: GPL-3.0-or-later
#include "titlesentry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <iterator>

namespace {
constexpr int FormatVersion = 1;
constexpr int MaxTrackNumber = 99;

// A missing value or one of another type becomes empty text. Stored text is cleaned again on
// reading, since the file may have been changed since it was written.
QString textOf(const QJsonValue &value)
{
    return value.isString() ? cleanTitleText(value.toString()) : QString();
}
} // namespace

// Accepts groups of 8, 4, 4, 4 and 12 hex digits joined by dashes. Capital letters are refused.
bool isReleaseId(const QString &id)
{
    // Checked by hand: the player asks this of every disc's titles on the window's thread, where
    // a regular expression would be the only one it compiles.
    constexpr qsizetype Length = 36;
    constexpr qsizetype Dashes[] = {8, 13, 18, 23};
    if (id.size() != Length)
        return false;
    for (qsizetype i = 0; i < Length; ++i) {
        const QChar c = id[i];
        const bool dash = std::find(std::begin(Dashes), std::end(Dashes), i) != std::end(Dashes);
        // A dash is required at the four listed positions and refused at the others.
        if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// Empty titles give a short entry with found set to false, which titlesFromEntry() turns back into
// empty titles.
QByteArray titlesEntry(const QString &discId, const DiscTitles &titles)
{
    QJsonObject entry {
        {QStringLiteral("version"), FormatVersion}, {QStringLiteral("discId"), discId}};
    if (titles.isEmpty()) {
        entry.insert(u"found", false);
        return QJsonDocument(entry).toJson(QJsonDocument::Compact);
    }
    QJsonArray tracks;
    for (auto track = titles.tracks.cbegin(); track != titles.tracks.cend(); ++track) {
        tracks.append(QJsonObject {{QStringLiteral("number"), track.key()},
            {QStringLiteral("title"), track->title},
            {QStringLiteral("performer"), track->performer}});
    }
    entry.insert(u"found", true);
    entry.insert(u"title", titles.title);
    entry.insert(u"performer", titles.performer);
    entry.insert(u"tracks", tracks);
    // A release or disc number that would not pass on reading is left out; the rest of the entry
    // is still written.
    if (isReleaseId(titles.release))
        entry.insert(u"release", titles.release);
    if (titles.discNumber > 0 && titles.discNumber <= MaxDiscNumber)
        entry.insert(u"discNumber", titles.discNumber);
    return QJsonDocument(entry).toJson(QJsonDocument::Compact);
}

// No value means the entry is unusable; empty titles mean it validly records that nothing was
// found.
std::optional<DiscTitles> titlesFromEntry(const QByteArray &json, const QString &discId)
{
    if (json.size() > MaxTitlesEntrySize)
        return std::nullopt;
    const QJsonObject entry = QJsonDocument::fromJson(json).object();
    // This also catches broken JSON, which parses to an empty object whose version reads as 0. The
    // type of found is checked because toBool() would turn a missing value into false, and so into
    // a false "not found".
    if (entry.value(u"version").toInt() != FormatVersion
        || entry.value(u"discId").toString() != discId || !entry.value(u"found").isBool())
        return std::nullopt;
    if (!entry.value(u"found").toBool())
        return DiscTitles {};
    DiscTitles titles {textOf(entry.value(u"title")), textOf(entry.value(u"performer")), {}};
    // The release and disc number are extras: a bad one is dropped and the entry kept, unlike a
    // bad track number, which refuses the whole entry.
    const QString release = entry.value(u"release").toString();
    if (isReleaseId(release))
        titles.release = release;
    const int discNumber = entry.value(u"discNumber").toInt();
    if (discNumber > 0 && discNumber <= MaxDiscNumber)
        titles.discNumber = discNumber;
    for (const auto &trackValue : entry.value(u"tracks").toArray()) {
        const QJsonObject track = trackValue.toObject();
        // A number that is missing or not an integer reads as 0 and is refused by the range check.
        const int number = track.value(u"number").toInt();
        if (number < 1 || number > MaxTrackNumber)
            return std::nullopt;
        titles.tracks.insert(
            number, {textOf(track.value(u"title")), textOf(track.value(u"performer"))});
    }
    // A found entry without a title is not one this program wrote.
    if (titles.isEmpty())
        return std::nullopt;
    return titles;
}
