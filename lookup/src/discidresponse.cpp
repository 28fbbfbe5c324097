// SPDX-License-Identifier: GPL-3.0-or-later
#include "discidresponse.h"

#include "disctitles.h"
#include "musicbrainzdiscid.h"
#include "releasechoice.h"
#include "titlesentry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {
// No title or name is anywhere near this long; a longer raw text is cut before it is cleaned.
constexpr int MaxRawTextLength = 4 * MaxTitleLength;
// A day: no track lasts longer, and any number past it is nonsense.
constexpr double MaxLengthMs = 24.0 * 3600 * 1000;

QString textOf(const QJsonValue &value)
{
    return value.isString() ? cleanTitleText(QStringView(value.toString()).left(MaxRawTextLength))
                            : QString();
}

std::optional<int> lengthOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double ms = value.toDouble();
    if (!std::isfinite(ms) || ms < 0 || ms > MaxLengthMs)
        return std::nullopt;
    return int(ms);
}

// An artist credit is a list of names, each followed by the phrase that joins it to the next
// ("Artist A", " feat. ", "Artist B").
QString creditedName(const QJsonValue &credit)
{
    QString name;
    for (const auto &part : credit.toArray()) {
        const QJsonObject object = part.toObject();
        QJsonValue partName = object.value(u"name");
        if (!partName.isString())
            partName = object.value(u"artist").toObject().value(u"name");
        name += QStringView(partName.toString()).left(MaxRawTextLength);
        name += QStringView(object.value(u"joinphrase").toString()).left(MaxRawTextLength);
        if (name.size() > MaxRawTextLength)
            break;
    }
    return cleanTitleText(QStringView(name).left(MaxRawTextLength));
}

std::optional<int> trackLength(const QJsonObject &track)
{
    if (const std::optional<int> length = lengthOf(track.value(u"length")))
        return length;
    return lengthOf(track.value(u"recording").toObject().value(u"length"));
}

bool holdsDisc(const QJsonObject &medium, const QString &discId)
{
    for (const auto &disc : medium.value(u"discs").toArray()) {
        if (disc.toObject().value(u"id").toString() == discId)
            return true;
    }
    return false;
}

// A medium matches when it has the disc's audio tracks: as many, and each as long as on the
// disc (a track without a length does not count against it).
bool matchesDisc(const QJsonObject &medium, const QList<int> &lengthsMs)
{
    const QJsonArray tracks = medium.value(u"tracks").toArray();
    if (tracks.size() != lengthsMs.size())
        return false;
    const QJsonValue trackCount = medium.value(u"track-count");
    if (trackCount.isDouble() && trackCount.toDouble() != double(lengthsMs.size()))
        return false;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const std::optional<int> length = trackLength(tracks[i].toObject());
        if (length && std::abs(qint64(*length) - lengthsMs[i]) > TrackLengthToleranceMs)
            return false;
    }
    return true;
}

struct Candidate
{
    QJsonObject release;
    QJsonObject medium;
};

QList<Candidate> candidatesFor(const QJsonArray &releases, const QString &discId)
{
    QList<Candidate> candidates;
    for (const auto &releaseValue : releases) {
        const QJsonObject release = releaseValue.toObject();
        for (const auto &mediumValue : release.value(u"media").toArray()) {
            const QJsonObject medium = mediumValue.toObject();
            if (holdsDisc(medium, discId)) {
                candidates.append({release, medium});
                break;
            }
        }
    }
    return candidates;
}

QList<int> audioTrackNumbers(const Toc &toc)
{
    QList<int> numbers;
    for (const TocTrack &track : toc.tracks) {
        if (track.audio)
            numbers.append(track.number);
    }
    return numbers;
}

QList<int> audioTrackLengthsMs(const Toc &toc)
{
    QList<int> lengths = audioTrackLengths(toc);
    for (int &length : lengths)
        length = int(qint64(length) * 1000 / FramesPerSecond);
    return lengths;
}

TrackTitle trackTitle(const QJsonObject &track)
{
    const QJsonObject recording = track.value(u"recording").toObject();
    TrackTitle title {textOf(track.value(u"title")), creditedName(track.value(u"artist-credit"))};
    if (title.title.isEmpty())
        title.title = textOf(recording.value(u"title"));
    if (title.performer.isEmpty())
        title.performer = creditedName(recording.value(u"artist-credit"));
    return title;
}

// Where and when a release came out: its own country and date, and those of each of its
// release events.
ReleaseFacts factsOf(const QJsonObject &release)
{
    ReleaseFacts facts;
    facts.official = release.value(u"status").toString() == u"Official";
    QStringList dates {release.value(u"date").toString()};
    facts.countries.append(release.value(u"country").toString().left(MaxRawTextLength));
    for (const auto &eventValue : release.value(u"release-events").toArray()) {
        const QJsonObject event = eventValue.toObject();
        dates.append(event.value(u"date").toString().left(MaxRawTextLength));
        for (const auto &code :
            event.value(u"area").toObject().value(u"iso-3166-1-codes").toArray())
            facts.countries.append(code.toString().left(MaxRawTextLength));
    }
    for (const QString &date : dates) {
        if (!date.isEmpty() && (facts.date.isEmpty() || date < facts.date))
            facts.date = date;
    }
    return facts;
}

const Candidate &chosenCandidate(const QList<Candidate> &candidates, const QString &territory)
{
    QList<ReleaseFacts> facts;
    for (const Candidate &candidate : candidates)
        facts.append(factsOf(candidate.release));
    return candidates[chooseRelease(facts, territory)];
}

int discNumberOf(const QJsonObject &medium)
{
    const QJsonValue position = medium.value(u"position");
    if (!position.isDouble())
        return 0;
    const double number = position.toDouble();
    return number >= 1 && number <= MaxDiscNumber ? int(number) : 0;
}

DiscTitles titlesOf(const Candidate &chosen, const Toc &toc)
{
    DiscTitles titles;
    titles.title = textOf(chosen.release.value(u"title"));
    titles.performer = creditedName(chosen.release.value(u"artist-credit"));
    titles.discNumber = discNumberOf(chosen.medium);
    const QString release = chosen.release.value(u"id").toString();
    if (isReleaseId(release))
        titles.release = release;
    const QList<int> numbers = audioTrackNumbers(toc);
    const QJsonArray tracks = chosen.medium.value(u"tracks").toArray();
    for (qsizetype i = 0; i < tracks.size() && i < numbers.size(); ++i) {
        const TrackTitle title = trackTitle(tracks[i].toObject());
        if (!title.title.isEmpty() || !title.performer.isEmpty())
            titles.tracks.insert(numbers[i], title);
    }
    return titles;
}

std::optional<QJsonArray> releasesOf(const QByteArray &json, QString *error)
{
    if (json.size() > MaxResponseSize) {
        *error = QStringLiteral("answer of %1 bytes is too large").arg(json.size());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("answer is not JSON (%1 at %2)")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    const QJsonValue releases = root.value(u"releases");
    if (!releases.isArray()) {
        *error = QStringLiteral("answer holds no list of releases");
        return std::nullopt;
    }
    return releases.toArray();
}
} // namespace

DiscTitles parseDiscIdResponse(const QByteArray &json, const QString &discId, const Toc &toc,
    QString *error, const QString &territory)
{
    error->clear();
    const std::optional<QJsonArray> releases = releasesOf(json, error);
    if (!releases)
        return {};
    const QList<Candidate> candidates = candidatesFor(*releases, discId);
    if (candidates.isEmpty())
        return {};
    const QList<int> lengthsMs = audioTrackLengthsMs(toc);
    QList<Candidate> matching;
    for (const Candidate &candidate : candidates) {
        if (matchesDisc(candidate.medium, lengthsMs))
            matching.append(candidate);
    }
    return titlesOf(chosenCandidate(matching.isEmpty() ? candidates : matching, territory), toc);
}
