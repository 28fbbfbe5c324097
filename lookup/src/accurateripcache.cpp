// SPDX-License-Identifier: GPL-3.0-or-later
#include "accurateripcache.h"

#include "cachefolder.h"
#include "lookuplog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int FormatVersion = 1;
constexpr int MaxTrackNumber = 99;
const QString AnswerSuffix = QStringLiteral(".bin");
const QString DrivesName = QStringLiteral("drives.json");

CacheFolder folder(const QString &root)
{
    return {root, QStringLiteral("spindeck/accuraterip")};
}

struct VerdictName
{
    AccurateRipResult::Verdict verdict;
    const char16_t *name;
};
constexpr VerdictName VerdictNames[] = {
    {AccurateRipResult::Verdict::Verified, u"verified"},
    {AccurateRipResult::Verdict::NoMatch, u"nomatch"},
    {AccurateRipResult::Verdict::NotInDatabase, u"notindatabase"},
};

// A JSON number that is a whole number within [low, high].
std::optional<int> wholeNumber(const QJsonValue &value, int low, int high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::floor(number) || number < low || number > high)
        return std::nullopt;
    return int(number);
}

std::optional<int> offsetOf(const QJsonValue &value)
{
    return wholeNumber(value, -AccurateRipMaxOffset, AccurateRipMaxOffset);
}

// The object of a JSON text of ours, when it is one of our version.
std::optional<QJsonObject> ourObject(const QByteArray &json)
{
    if (json.size() > MaxAccurateRipNoteSize)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject() || document.object().value(u"version").toInt() != FormatVersion)
        return std::nullopt;
    return document.object();
}

bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
        || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}
} // namespace

AccurateRipDiscEntries accurateRipDiscEntries(
    const Toc &toc, const QList<AccurateRipResponse> &responses)
{
    AccurateRipDiscEntries entries {true, {}};
    for (const AccurateRipTrack &track : accurateRipTracks(toc))
        entries.tracks.insert(track.number, accurateRipEntries(responses, track.slot));
    return entries;
}

QByteArray accurateRipResultsJson(const QMap<int, AccurateRipResult> &results)
{
    QJsonObject tracks;
    for (auto result = results.cbegin(); result != results.cend(); ++result) {
        // What the reader would refuse is not written: the file would be lost whole.
        if (std::abs(result->offset) > AccurateRipMaxOffset)
            continue;
        for (const VerdictName &name : VerdictNames) {
            if (name.verdict != result->verdict)
                continue;
            tracks.insert(QString::number(result.key()),
                QJsonObject {{QStringLiteral("verdict"), QString::fromUtf16(name.name)},
                    {QStringLiteral("confidence"),
                        std::clamp(result->confidence, 0, MaxAccurateRipConfidence)},
                    {QStringLiteral("offset"), result->offset}});
        }
    }
    return QJsonDocument(QJsonObject {{QStringLiteral("version"), FormatVersion},
                             {QStringLiteral("tracks"), tracks}})
        .toJson(QJsonDocument::Compact);
}

std::optional<QMap<int, AccurateRipResult>> accurateRipResultsFromJson(const QByteArray &json)
{
    const std::optional<QJsonObject> object = ourObject(json);
    if (!object || !object->value(u"tracks").isObject())
        return std::nullopt;
    const QJsonObject tracks = object->value(u"tracks").toObject();
    QMap<int, AccurateRipResult> results;
    for (auto track = tracks.constBegin(); track != tracks.constEnd(); ++track) {
        bool isNumber = false;
        const int number = track.key().toInt(&isNumber);
        const QJsonObject result = track.value().toObject();
        const QString verdictName = result.value(u"verdict").toString();
        const auto verdict = std::find_if(std::begin(VerdictNames), std::end(VerdictNames),
            [&verdictName](const VerdictName &name) { return verdictName == name.name; });
        const std::optional<int> confidence
            = wholeNumber(result.value(u"confidence"), 0, MaxAccurateRipConfidence);
        const std::optional<int> offset = offsetOf(result.value(u"offset"));
        if (!isNumber || number < 1 || number > MaxTrackNumber
            || track.key() != QString::number(number) || verdict == std::end(VerdictNames)
            || !confidence || !offset)
            return std::nullopt;
        results.insert(number, {verdict->verdict, *confidence, *offset});
    }
    return results;
}

bool isDriveModel(const QString &model)
{
    return !model.isEmpty() && model.size() <= MaxDriveModelLength
        && std::none_of(model.cbegin(), model.cend(), isControl);
}

QList<DriveOffset> withDriveOffset(QList<DriveOffset> offsets, const QString &model, int offset)
{
    offsets.removeIf([&model](const DriveOffset &kept) { return kept.model == model; });
    offsets.prepend({model, offset});
    if (offsets.size() > MaxDriveModels)
        offsets.resize(MaxDriveModels);
    return offsets;
}

QByteArray driveOffsetsJson(const QList<DriveOffset> &offsets)
{
    QJsonArray drives;
    for (const DriveOffset &drive : offsets) {
        drives.append(QJsonObject {
            {QStringLiteral("model"), drive.model}, {QStringLiteral("offset"), drive.offset}});
    }
    return QJsonDocument(QJsonObject {{QStringLiteral("version"), FormatVersion},
                             {QStringLiteral("drives"), drives}})
        .toJson(QJsonDocument::Compact);
}

std::optional<QList<DriveOffset>> driveOffsetsFromJson(const QByteArray &json)
{
    const std::optional<QJsonObject> object = ourObject(json);
    if (!object || !object->value(u"drives").isArray())
        return std::nullopt;
    const QJsonArray drives = object->value(u"drives").toArray();
    if (drives.size() > MaxDriveModels)
        return std::nullopt;
    QList<DriveOffset> offsets;
    for (const auto &value : drives) {
        const QJsonObject drive = value.toObject();
        const QString model = drive.value(u"model").toString();
        const std::optional<int> offset = offsetOf(drive.value(u"offset"));
        if (!isDriveModel(model) || !offset)
            return std::nullopt;
        offsets.append({model, *offset});
    }
    return offsets;
}

AccurateRipCache::AccurateRipCache(const QString &root)
    : m_root(root)
{ }

QString AccurateRipCache::filePath(const AccurateRipDiscId &disc) const
{
    const QString name = nameWith(disc, AnswerSuffix);
    return name.isEmpty() ? QString() : directory() + u'/' + name;
}

QString AccurateRipCache::nameWith(const AccurateRipDiscId &disc, const QString &suffix) const
{
    // Only the IDs' digits name a file: nothing that came from outside.
    const QString name = accurateRipFileName(disc);
    if (name.isEmpty())
        return {};
    return name.chopped(AnswerSuffix.size()) + suffix;
}

QString AccurateRipCache::markName(const AccurateRipDiscId &disc) const
{
    return nameWith(disc, QStringLiteral(".none"));
}

QString AccurateRipCache::resultsName(const Toc &toc) const
{
    return nameWith(accurateRipDiscId(toc), QStringLiteral(".results.json"));
}

std::optional<QList<AccurateRipResponse>> AccurateRipCache::answer(
    const AccurateRipDiscId &disc) const
{
    const QString name = nameWith(disc, AnswerSuffix);
    if (name.isEmpty())
        return std::nullopt;
    const OwnFile file = folder(m_root).read(name, MaxAccurateRipAnswerSize);
    if (file.status != OwnFile::Read)
        return std::nullopt;
    QString error;
    const QList<AccurateRipResponse> responses = parseAccurateRipAnswer(file.content, disc, &error);
    if (responses.isEmpty()) {
        qCDebug(lcLookup) << "ignoring unreadable cache entry" << name << ":" << error;
        return std::nullopt;
    }
    return responses;
}

bool AccurateRipCache::wanted(const AccurateRipDiscId &disc, const QDateTime &now) const
{
    return disc.isValid() && !answer(disc)
        && !markHolds(folder(m_root).status(markName(disc)), NoAccurateRipAskAgainDays, now);
}

std::optional<AccurateRipDiscEntries> AccurateRipCache::entries(const Toc &toc) const
{
    const AccurateRipDiscId disc = accurateRipDiscId(toc);
    if (const std::optional<QList<AccurateRipResponse>> responses = answer(disc))
        return accurateRipDiscEntries(toc, *responses);
    if (disc.isValid() && folder(m_root).status(markName(disc)))
        return AccurateRipDiscEntries {false, {}};
    return std::nullopt;
}

bool AccurateRipCache::store(const AccurateRipDiscId &disc, const QByteArray &answer) const
{
    if (parseAccurateRipAnswer(answer, disc, nullptr).isEmpty()
        || !write(nameWith(disc, AnswerSuffix), answer))
        return false;
    folder(m_root).remove(markName(disc));
    return true;
}

bool AccurateRipCache::markNotFound(const AccurateRipDiscId &disc) const
{
    return write(markName(disc), {});
}

QMap<int, AccurateRipResult> AccurateRipCache::results(const Toc &toc) const
{
    const QString name = resultsName(toc);
    if (name.isEmpty())
        return {};
    const OwnFile file = folder(m_root).read(name, MaxAccurateRipNoteSize);
    if (file.status != OwnFile::Read)
        return {};
    return accurateRipResultsFromJson(file.content).value_or(QMap<int, AccurateRipResult>());
}

bool AccurateRipCache::storeResults(
    const Toc &toc, const QMap<int, AccurateRipResult> &results) const
{
    return write(resultsName(toc), accurateRipResultsJson(results));
}

QList<DriveOffset> AccurateRipCache::driveOffsets() const
{
    const OwnFile file = folder(m_root).read(DrivesName, MaxAccurateRipNoteSize);
    if (file.status != OwnFile::Read)
        return {};
    return driveOffsetsFromJson(file.content).value_or(QList<DriveOffset>());
}

std::optional<int> AccurateRipCache::driveOffset(const QString &model) const
{
    if (!isDriveModel(model))
        return std::nullopt;
    for (const DriveOffset &drive : driveOffsets()) {
        if (drive.model == model)
            return drive.offset;
    }
    return std::nullopt;
}

bool AccurateRipCache::storeDriveOffset(const QString &model, int offset) const
{
    if (!isDriveModel(model) || std::abs(offset) > AccurateRipMaxOffset)
        return false;
    return write(DrivesName, driveOffsetsJson(withDriveOffset(driveOffsets(), model, offset)));
}

bool AccurateRipCache::write(const QString &name, const QByteArray &content) const
{
    return !name.isEmpty() && folder(m_root).write(name, content);
}
