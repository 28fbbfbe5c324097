// SPDX-License-Identifier: GPL-3.0-or-later
// What the lookup keeps of AccurateRip: each disc's entry in the device's terms, the server's word
// that it has none (asked again after a week), the player's results and each drive model's
// offset, and what a hostile file in their place gets (nothing).

#include "accurateripcache.h"
#include "dbaranswer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(Toc)
Q_DECLARE_METATYPE(AccurateRipDiscEntries)

namespace {
constexpr int S = FramesPerSecond;
constexpr qint64 Day = qint64(24) * 3600;
using Verdict = AccurateRipResult::Verdict;

const Toc AudioDisc {{{1, 0, true}, {2, 60 * S, true}, {3, 300 * S, true}}, 500 * S};
// A data track first: its slot is the first of each response's, and the last audio track has
// none.
const Toc MixedMode {{{1, 0, false}, {2, 200 * S, true}, {3, 300 * S, true}}, 500 * S};
// A data track in a second session after the audio.
const Toc Enhanced {{{1, 0, true}, {2, 60 * S, true}, {3, 400 * S, false, false, 2}}, 500 * S};

AccurateRipResponse responseOf(int confidence, quint32 seed, qsizetype tracks)
{
    AccurateRipResponse response;
    for (int i = 0; i < tracks; ++i)
        response.tracks.append({confidence + i, seed * 7919U + quint32(i), seed ^ quint32(i)});
    return response;
}

QList<AccurateRipResponse> twoResponses(const AccurateRipDiscId &disc)
{
    return {responseOf(5, 1, disc.audioTracks), responseOf(20, 2, disc.audioTracks)};
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(content) == content.size();
}
} // namespace

class TestAccurateRipCache : public QObject
{
    Q_OBJECT

private:
    std::optional<QTemporaryDir> m_dir;
    std::optional<AccurateRipCache> m_cache;
    const AccurateRipDiscId m_disc = accurateRipDiscId(AudioDisc);

    enum Kept { Answer, Mark, Results, Drives };

    QStringList files() const { return QDir(m_cache->directory()).entryList(QDir::Files); }

private slots:
    void init()
    {
        QVERIFY(m_dir.emplace().isValid());
        m_cache.emplace(m_dir->path());
    }

    // Each audio track gets what every response holds at its slot.
    void entriesOfAKeptAnswer_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<AccurateRipDiscEntries>("expected");
        const auto entry = [](int confidence, quint32 seed, int i) {
            return AccurateRipEntry {confidence + i, seed * 7919U + quint32(i), seed ^ quint32(i)};
        };
        QTest::newRow("audio only")
            << AudioDisc
            << AccurateRipDiscEntries {true,
                   {{1, {entry(5, 1, 0), entry(20, 2, 0)}}, {2, {entry(5, 1, 1), entry(20, 2, 1)}},
                       {3, {entry(5, 1, 2), entry(20, 2, 2)}}}};
        QTest::newRow("mixed mode")
            << MixedMode
            << AccurateRipDiscEntries {true, {{2, {entry(5, 1, 1), entry(20, 2, 1)}}, {3, {}}}};
        QTest::newRow("enhanced") << Enhanced
                                  << AccurateRipDiscEntries {true,
                                         {{1, {entry(5, 1, 0), entry(20, 2, 0)}},
                                             {2, {entry(5, 1, 1), entry(20, 2, 1)}}}};
    }
    void entriesOfAKeptAnswer()
    {
        QFETCH(Toc, toc);
        QFETCH(AccurateRipDiscEntries, expected);
        const AccurateRipDiscId disc = accurateRipDiscId(toc);
        QVERIFY(m_cache->wanted(disc));
        QCOMPARE(m_cache->entries(toc), std::nullopt);
        QVERIFY(m_cache->markNotFound(disc));
        QVERIFY(m_cache->store(disc, dbarAnswer(disc, twoResponses(disc))));
        QCOMPARE(m_cache->entries(toc), std::optional(expected));
        QVERIFY(!m_cache->wanted(disc));
        // The answer as it came, under its own name; the word that there was none goes.
        QCOMPARE(files(), QStringList {accurateRipFileName(disc)});
    }

    void notFoundIsAskedForAgainAfterAWeek_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("just now") << qint64(0) << false;
        QTest::newRow("six days") << 6 * Day << false;
        QTest::newRow("a week") << 7 * Day << true;
        QTest::newRow("a clock set back an hour") << -3600LL << false;
        QTest::newRow("a mark from a year ahead") << -365 * Day << true;
    }
    void notFoundIsAskedForAgainAfterAWeek()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, wanted);
        QVERIFY(m_cache->markNotFound(m_disc));
        const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(ageSeconds);
        QCOMPARE(m_cache->wanted(m_disc, now), wanted);
        // Until the server says otherwise, the disc is not in the database.
        QCOMPARE(m_cache->entries(AudioDisc), std::optional(AccurateRipDiscEntries {false, {}}));
    }

    // An answer that is not the disc's whole entry is not kept; one kept in the folder by
    // someone else counts only when it reads as the disc's.
    void answersRefused_data()
    {
        QTest::addColumn<QByteArray>("answer");
        const QByteArray whole = dbarAnswer(m_disc, twoResponses(m_disc));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << whole.chopped(4);
        QTest::newRow("another disc's")
            << dbarAnswer(accurateRipDiscId(Enhanced), twoResponses(accurateRipDiscId(Enhanced)));
        QTest::newRow("over the bound")
            << whole.repeated(MaxAccurateRipAnswerSize / whole.size() + 1);
    }
    void answersRefused()
    {
        QFETCH(QByteArray, answer);
        QVERIFY(!m_cache->store(m_disc, answer));
        QVERIFY(files().isEmpty());
        QVERIFY(writeFile(m_cache->filePath(m_disc), answer));
        QCOMPARE(m_cache->entries(AudioDisc), std::nullopt);
        QVERIFY(m_cache->wanted(m_disc));
    }

    // Nothing planted there counts, and nothing is written through it.
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kept"); // the file the link stands for: Kept
        const QString stem = accurateRipFileName(m_disc).chopped(4);
        QTest::newRow("a link as the answer") << stem + u".bin"_qs << int(Answer);
        QTest::newRow("a link as the mark") << stem + u".none"_qs << int(Mark);
        QTest::newRow("a link as the results") << stem + u".results.json"_qs << int(Results);
        QTest::newRow("a link as the drives") << QStringLiteral("drives.json") << int(Drives);
    }
    void plantedFiles()
    {
        QFETCH(QString, name);
        QFETCH(int, kept);
        const QByteArray answer = dbarAnswer(m_disc, twoResponses(m_disc));
        const QString model = QStringLiteral("A B");
        const QByteArray content[]
            = {answer, {}, accurateRipResultsJson({{1, {Verdict::Verified, 3, 6}}}),
                driveOffsetsJson({{model, 6}})};
        const QString precious = m_dir->filePath(QStringLiteral("precious"));
        QVERIFY(writeFile(precious, content[kept]));
        const QString planted = m_cache->directory() + u'/' + name;
        QVERIFY(QDir().mkpath(m_cache->directory()));
        QVERIFY(QFile::link(precious, planted));

        QCOMPARE(m_cache->entries(AudioDisc), std::nullopt);
        QVERIFY(m_cache->wanted(m_disc));
        QVERIFY(m_cache->results(AudioDisc).isEmpty());
        QCOMPARE(m_cache->driveOffset(model), std::nullopt);
        switch (Kept(kept)) {
        case Answer:
            QVERIFY(m_cache->store(m_disc, answer));
            break;
        case Mark:
            QVERIFY(m_cache->markNotFound(m_disc));
            break;
        case Results:
            QVERIFY(m_cache->storeResults(AudioDisc, {}));
            break;
        case Drives:
            QVERIFY(m_cache->storeDriveOffset(QStringLiteral("C D"), 1));
            break;
        }
        QFile file(precious);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content[kept]);
        QVERIFY(QFileInfo(planted).isFile() && !QFileInfo(planted).isSymLink());
    }

    void results()
    {
        const QMap<int, AccurateRipResult> found {{1, {Verdict::Verified, 12, 6}},
            {2, {Verdict::NoMatch, 0, 0}}, {3, {Verdict::Verified, 1, -AccurateRipMaxOffset}},
            {4, {Verdict::None, 0, 0}}, {5, {Verdict::NotInDatabase, 0, 0}}};
        QVERIFY(m_cache->results(AudioDisc).isEmpty());
        QVERIFY(m_cache->storeResults(AudioDisc, found));
        QMap<int, AccurateRipResult> kept = found;
        kept.remove(4); // nothing to say: not kept
        QCOMPARE(m_cache->results(AudioDisc), kept);
        // Another disc's are its own.
        QVERIFY(m_cache->results(Enhanced).isEmpty());
        QVERIFY(!m_cache->storeResults(Toc {}, found));
    }

    // What the player did not write counts as nothing.
    void resultsRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no JSON") << QByteArray("verified");
        QTest::newRow("another version") << QByteArray(
            R"({"version":2,"tracks":{"1":{"verdict":"verified","confidence":1,"offset":6}}})");
        QTest::newRow("track 0") << QByteArray(
            R"({"version":1,"tracks":{"0":{"verdict":"verified","confidence":1,"offset":6}}})");
        QTest::newRow("track 100") << QByteArray(
            R"({"version":1,"tracks":{"100":{"verdict":"nomatch","confidence":0,"offset":0}}})");
        QTest::newRow("a padded number") << QByteArray(
            R"({"version":1,"tracks":{"01":{"verdict":"nomatch","confidence":0,"offset":0}}})");
        QTest::newRow("another verdict") << QByteArray(
            R"({"version":1,"tracks":{"1":{"verdict":"none","confidence":0,"offset":0}}})");
        QTest::newRow("a negative confidence") << QByteArray(
            R"({"version":1,"tracks":{"1":{"verdict":"verified","confidence":-1,"offset":6}}})");
        QTest::newRow("a fraction") << QByteArray(
            R"({"version":1,"tracks":{"1":{"verdict":"verified","confidence":1.5,"offset":6}}})");
        QTest::newRow("an offset past the search") << QByteArray(
            R"({"version":1,"tracks":{"1":{"verdict":"verified","confidence":1,"offset":2940}}})");
        QTest::newRow("an offset as text") << QByteArray(
            R"({"version":1,"tracks":{"1":{"verdict":"verified","confidence":1,"offset":"6"}}})");
        QTest::newRow("larger than a note") << "{\"version\":1,\"tracks\":{},\"pad\":\""
                + QByteArray(MaxAccurateRipNoteSize, 'x') + "\"}";
    }
    void resultsRefused()
    {
        QFETCH(QByteArray, json);
        QCOMPARE(accurateRipResultsFromJson(json), std::nullopt);
        QVERIFY(writeFile(m_cache->filePath(m_disc).chopped(4) + u".results.json"_qs, json));
        QVERIFY(m_cache->results(AudioDisc).isEmpty());
    }

    // The offset each model matched last; the models are names, never paths, and bounded.
    void driveOffsets()
    {
        const QString model = QStringLiteral("HL-DT-ST DVDRAM GH24NSD1");
        QCOMPARE(m_cache->driveOffset(model), std::nullopt);
        QVERIFY(m_cache->storeDriveOffset(model, 6));
        QVERIFY(m_cache->storeDriveOffset(QStringLiteral("../../../.bashrc"), -30));
        QVERIFY(m_cache->storeDriveOffset(model, 667));
        QCOMPARE(m_cache->driveOffset(model), std::optional(667));
        QCOMPARE(m_cache->driveOffset(QStringLiteral("../../../.bashrc")), std::optional(-30));
        QCOMPARE(files(), QStringList {QStringLiteral("drives.json")});

        // The model that matched longest ago makes room.
        for (int i = 0; i < MaxDriveModels - 1; ++i)
            QVERIFY(m_cache->storeDriveOffset(QStringLiteral("DRIVE %1").arg(i), i));
        QCOMPARE(m_cache->driveOffset(model), std::optional(667));
        QCOMPARE(m_cache->driveOffset(QStringLiteral("../../../.bashrc")), std::nullopt);
        QCOMPARE(m_cache->driveOffset(QStringLiteral("DRIVE 0")), std::optional(0));
    }

    void driveModelsRefused_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("offset");
        QTest::newRow("no model: a disc image") << QString() << 6;
        QTest::newRow("longer than INQUIRY's") << QString(MaxDriveModelLength + 1, u'A') << 6;
        QTest::newRow("a line break") << QStringLiteral("VENDOR\nPRODUCT") << 6;
        QTest::newRow("an escape") << QStringLiteral("VENDOR \x1b[2J") << 6;
        QTest::newRow("an offset past the search")
            << QStringLiteral("VENDOR PRODUCT") << AccurateRipMaxOffset + 1;
    }
    void driveModelsRefused()
    {
        QFETCH(QString, model);
        QFETCH(int, offset);
        QVERIFY(!m_cache->storeDriveOffset(model, offset));
        QCOMPARE(m_cache->driveOffset(model), std::nullopt);
        QVERIFY(files().isEmpty());
        // Nor read from a file written by another hand.
        QVERIFY(writeFile(m_cache->directory() + QStringLiteral("/drives.json"),
            driveOffsetsJson({{model, offset}})));
        QCOMPARE(m_cache->driveOffset(model), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestAccurateRipCache)
#include "tst_accurateripcache.moc"
