#include "titlecache.h"

#include "disctitles.h"
#include "lookuplog.h"
#include "musicbrainzdiscid.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
// 99 tracks of two full-length texts in UTF-8 fit several times over.
constexpr qint64 MaxEntrySize = qint64(512) * 1024;
constexpr int FormatVersion = 1;
constexpr int MaxTrackNumber = 99;

QJsonObject entryOf(const QString &discId, const DiscTitles &titles)
{
    QJsonObject entry {
        {QStringLiteral("version"), FormatVersion}, {QStringLiteral("discId"), discId}};
    if (titles.isEmpty()) {
        entry.insert(u"found", false);
        return entry;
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
    return entry;
}

QString textOf(const QJsonValue &value)
{
    return value.isString() ? cleanTitleText(value.toString()) : QString();
}

std::optional<DiscTitles> titlesOf(const QJsonObject &entry, const QString &discId)
{
    if (entry.value(u"version").toInt() != FormatVersion
        || entry.value(u"discId").toString() != discId || !entry.value(u"found").isBool())
        return std::nullopt;
    if (!entry.value(u"found").toBool())
        return DiscTitles {};
    DiscTitles titles {textOf(entry.value(u"title")), textOf(entry.value(u"performer")), {}};
    for (const auto &trackValue : entry.value(u"tracks").toArray()) {
        const QJsonObject track = trackValue.toObject();
        const int number = track.value(u"number").toInt();
        if (number < 1 || number > MaxTrackNumber)
            return std::nullopt;
        titles.tracks.insert(
            number, {textOf(track.value(u"title")), textOf(track.value(u"performer"))});
    }
    // A found entry without a title is not one this cache wrote.
    if (titles.isEmpty())
        return std::nullopt;
    return titles;
}
} // namespace

TitleCache::TitleCache(const QString &directory)
    : m_directory(directory)
{ }

QString TitleCache::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/spindeck");
}

QString TitleCache::filePath(const QString &discId) const
{
    if (!isDiscId(discId))
        return {};
    return m_directory + u'/' + discId + QStringLiteral(".json");
}

std::optional<DiscTitles> TitleCache::read(const QString &discId) const
{
    const QString path = filePath(discId);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxEntrySize)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(MaxEntrySize));
    std::optional<DiscTitles> titles = titlesOf(document.object(), discId);
    if (!titles)
        qCDebug(lcLookup) << "ignoring unreadable cache entry" << path;
    return titles;
}

bool TitleCache::write(const QString &discId, const DiscTitles &titles) const
{
    const QString path = filePath(discId);
    if (path.isEmpty())
        return false;
    if (!QDir().mkpath(m_directory)) {
        qCWarning(lcLookup) << "cannot create the cache folder" << m_directory;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(entryOf(discId, titles)).toJson(QJsonDocument::Compact)) < 0
        || !file.commit()) {
        qCWarning(lcLookup) << "cannot write the cache entry" << path << ":" << file.errorString();
        return false;
    }
    return true;
}
