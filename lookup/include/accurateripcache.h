// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accurateripanswer.h"
#include "accurateripdiscid.h"
#include "accurateripresult.h"
#include "accurateriptrack.h"
#include "titlecache.h"
#include "toc.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

/// How long the server's word that it has no entry for a disc holds before it is asked again.
inline constexpr int NoAccurateRipAskAgainDays = 7;
/// The most drive models whose offset is kept; the one that matched longest ago goes first.
inline constexpr int MaxDriveModels = 32;
/// The longest drive model kept: INQUIRY's vendor (8 characters) and product (16), with room.
inline constexpr int MaxDriveModelLength = 64;
/// The largest file of results or offsets read; what the player writes is far smaller.
inline constexpr qint64 MaxAccurateRipNoteSize = qint64(16) * 1024;
/// The highest confidence a kept result may say: far more submissions than any entry holds.
inline constexpr int MaxAccurateRipConfidence = 1000000;

/// A disc's entry in the device's terms: each audio track's entries (by track number), what each
/// response holds at the track's slot (accurateRipTracks()); `known`.
AccurateRipDiscEntries accurateRipDiscEntries(
    const Toc &toc, const QList<AccurateRipResponse> &responses);

/// The results as the cache keeps them, a small JSON text:
/// `{"version":1,"tracks":{"3":{"verdict":"verified","confidence":12,"offset":6}}}`, the
/// verdicts `verified`, `nomatch` and `notindatabase`. Results without a verdict are left out.
QByteArray accurateRipResultsJson(const QMap<int, AccurateRipResult> &results);
/// The results such a text holds; nothing when it is not one, or any result in it is not one
/// (a track number outside 1..99, another verdict, a confidence outside
/// 0..MaxAccurateRipConfidence, an offset beyond AccurateRipMaxOffset either way).
std::optional<QMap<int, AccurateRipResult>> accurateRipResultsFromJson(const QByteArray &json);

/// The offset a drive model matched last.
struct DriveOffset
{
    QString model;
    int offset = 0;
    bool operator==(const DriveOffset &) const = default;
};

/// Whether `model` may be kept: not empty, at most MaxDriveModelLength characters, none of them
/// a control character. It is data only, never part of a file's name.
bool isDriveModel(const QString &model);
/// `offsets` with `model`'s offset first (its earlier one gone), at most MaxDriveModels long.
QList<DriveOffset> withDriveOffset(QList<DriveOffset> offsets, const QString &model, int offset);
/// The offsets as the cache keeps them, latest first:
/// `{"version":1,"drives":[{"model":"HL-DT-ST DVDRAM GH24NSD1","offset":6}]}`.
QByteArray driveOffsetsJson(const QList<DriveOffset> &offsets);
/// The offsets such a text holds; nothing when it is not one, or holds more than
/// MaxDriveModels, a model isDriveModel() refuses, or an offset beyond AccurateRipMaxOffset.
std::optional<QList<DriveOffset>> driveOffsetsFromJson(const QByteArray &json);

/// What is known of AccurateRip, one folder beside the titles: each disc's entry as the server
/// sent it (accurateRipFileName(), kept only once it read as the disc's), or a mark
/// `dBAR-....none` that the server had none when it was asked (the mark's time is when); the
/// results the player found for the disc (`dBAR-....results.json`); and the offset each drive
/// model matched last (`drives.json`). Files are read bounded, only when regular and without
/// following a link; they are replaced atomically and never written through a link. A file that
/// cannot be read as what it should hold counts as absent. The folder is reached without following
/// a link (CacheFolder).
class AccurateRipCache
{
public:
    /// A cache in `<root>/spindeck/accuraterip`, created on the first write.
    explicit AccurateRipCache(const QString &root = TitleCache::defaultRoot());

    QString directory() const { return m_root + QStringLiteral("/spindeck/accuraterip"); }
    /// Where `disc`'s entry is kept; empty for an invalid ID.
    QString filePath(const AccurateRipDiscId &disc) const;

    /// Whether to ask the server for `disc`'s entry at `now`: none is kept, and no mark younger
    /// than NoAccurateRipAskAgainDays says there is none. Never for an invalid ID.
    bool wanted(const AccurateRipDiscId &disc,
        const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    /// The entry kept for the disc with `toc`, or `known` false under a mark (of any age) that
    /// the server has none; nothing when neither is kept.
    std::optional<AccurateRipDiscEntries> entries(const Toc &toc) const;

    /// Keeps `answer` as `disc`'s entry when it reads as one (parseAccurateRipAnswer()); the
    /// mark goes. Returns false when it does not, or cannot be kept (logged).
    bool store(const AccurateRipDiscId &disc, const QByteArray &answer) const;
    /// Marks that the server has no entry for `disc` now.
    bool markNotFound(const AccurateRipDiscId &disc) const;

    /// The results kept for the disc with `toc`; none when none are kept.
    QMap<int, AccurateRipResult> results(const Toc &toc) const;
    /// Keeps `results` for the disc with `toc`, in place of those kept before.
    bool storeResults(const Toc &toc, const QMap<int, AccurateRipResult> &results) const;

    /// The offset `model` matched last, if one is kept.
    std::optional<int> driveOffset(const QString &model) const;
    /// Keeps `offset` as the one `model` matched last. False for a model isDriveModel() refuses
    /// or an offset beyond AccurateRipMaxOffset.
    bool storeDriveOffset(const QString &model, int offset) const;

private:
    QString nameWith(const AccurateRipDiscId &disc, const QString &suffix) const;
    QString markName(const AccurateRipDiscId &disc) const;
    QString resultsName(const Toc &toc) const;
    std::optional<QList<AccurateRipResponse>> answer(const AccurateRipDiscId &disc) const;
    QList<DriveOffset> driveOffsets() const;
    bool write(const QString &name, const QByteArray &content) const;

    QString m_root;
};
