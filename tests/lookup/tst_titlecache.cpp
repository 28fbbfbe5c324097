// SPDX-License-Identifier: GPL-3.0-or-later
#include "titlecache.h"
#include "titlesformat.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// Has the 28-character form of a disc ID, so filePath gives it a file name.
const QString Disc = QStringLiteral("lwHl8fGzJyLXQR33ug60E8jhf4k-");

// Joins the text without escaping, so fields must already be valid JSON members with no comma at
// either end. The defaults match Disc, which lets a row get just one thing wrong.
QByteArray entry(const QByteArray &fields, const QString &discId = Disc, int version = 1)
{
    return "{\"version\":" + QByteArray::number(version) + ",\"discId\":\"" + discId.toLatin1()
        + "\"," + fields + "}";
}
} // namespace

// Runs TitleCache on a real folder. Titles that were written must come back equal, and files put
// by hand where an entry belongs show what read accepts. Those tests create directory() first,
// write to filePath(Disc) and then call read. Its result has three cases to keep apart: titles, an
// empty DiscTitles as the stored mark for a disc that was not found, and nullopt when there is no
// usable entry.
class TestTitleCache : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        // Replacing the QTemporaryDir deletes the previous one with its files, so each row starts
        // without a cache folder. The cache is made afterwards because it takes the new path.
        QVERIFY(m_dir.emplace().isValid());
        m_cache.emplace(m_dir->path());
    }

    void roundTrip_data()
    {
        QTest::addColumn<DiscTitles>("titles");
        QTest::newRow("album and tracks") << discTitles(
            "Album", "Artist", {{1, {"One", "Artist"}}, {2, {"Two", "Guest"}}, {99, {"Last", ""}}});
        // The last character of the title needs two QChars, and quotes and backslashes must be
        // escaped in JSON.
        QTest::newRow("quotes, backslashes, other scripts")
            << discTitles(u"\"Q\" \\ 東京 \U0001F3B5"_qs, u"Björk"_qs, {{3, {"a\"b", ""}}});
        QTest::newRow("only track titles") << discTitles("", "", {{2, {"Two", ""}}});
        QTest::newRow("the not-found mark") << DiscTitles {};
        DiscTitles ofASet = discTitles("Box", "Various Artists", {{1, {"One", "Band"}}});
        ofASet.discNumber = 2;
        ofASet.release = QStringLiteral("22222222-2222-4222-8222-222222222222");
        QTest::newRow("a disc of a set, with its release") << ofASet;
    }

    // What names a file elsewhere is kept only in its form: a release that is no ID would make a
    // path of a cover.
    void fieldsOutOfFormAreLeftOut()
    {
        QVERIFY(QDir().mkpath(m_cache->directory()));
        QFile file(m_cache->filePath(Disc));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The two bad fields fall back to empty and 0 while the title survives; a bad track
        // number, tested further down, costs the whole entry.
        file.write(entry(R"("found":true,"title":"Box","release":"../../x","discNumber":-2)"));
        file.close();
        const std::optional<DiscTitles> titles = m_cache->read(Disc);
        QVERIFY(titles);
        QCOMPARE(titles->title, u"Box"_qs);
        QVERIFY(titles->release.isEmpty());
        QCOMPARE(titles->discNumber, 0);
    }
    void roundTrip()
    {
        QFETCH(DiscTitles, titles);
        QVERIFY(m_cache->write(Disc, titles));
        QCOMPARE(m_cache->read(Disc), std::optional<DiscTitles>(titles));
    }

    void unreadableEntriesCountAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x00\xff garbage", 10);
        // Takes off the closing quote and brace, so the text ends inside the title.
        QTest::newRow("cut off") << entry(R"("found":true,"title":"Album")").chopped(2);
        QTest::newRow("a list") << QByteArray("[]");
        // Well formed, but the ID inside does not match the one the file is named after.
        QTest::newRow("another disc's entry")
            << entry(R"("found":false)", QStringLiteral("xKqlw2fCeZ.6vB0X5iMbmzbw2S4-"));
        QTest::newRow("another version") << entry(R"("found":false)", Disc, 2);
        QTest::newRow("found is no flag") << entry(R"("found":"yes","title":"Album")");
        QTest::newRow("track number 0")
            << entry(R"("found":true,"tracks":[{"number":0,"title":"x"}])");
        QTest::newRow("track number 1000")
            << entry(R"("found":true,"tracks":[{"number":1000,"title":"x"}])");
        QTest::newRow("found, but no title anywhere") << entry(R"("found":true,"performer":"P")");
        // Spaces after the object are legal JSON, so only the size, over 600 KiB, can rule this
        // entry out.
        QTest::newRow("larger than any entry")
            << entry(R"("found":true,"title":"Album")") + QByteArray(qsizetype(600) * 1024, ' ');
    }
    void unreadableEntriesCountAsAbsent()
    {
        QFETCH(QByteArray, contents);
        QVERIFY(QDir().mkpath(m_cache->directory()));
        QFile file(m_cache->filePath(Disc));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        // This must also happen silently, since init fails the row on a warning.
        QCOMPARE(m_cache->read(Disc), std::nullopt);

        // The next answer replaces it.
        const DiscTitles titles = discTitles("Album", "", {});
        QVERIFY(m_cache->write(Disc, titles));
        QCOMPARE(m_cache->read(Disc), std::optional<DiscTitles>(titles));
    }

    void handWrittenTextsAreCleaned()
    {
        QVERIFY(QDir().mkpath(m_cache->directory()));
        QFile file(m_cache->filePath(Disc));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The raw literal leaves the escapes to the JSON parser. The control characters vanish,
        // giving Album, and the zero character does not cut the second title short, giving Two.
        file.write(entry(
            R"("found":true,"title":"Al\u0007bum\n","tracks":[{"number":2,"title":"T\u0000wo"}])"));
        file.close();
        QCOMPARE(m_cache->read(Disc),
            std::optional<DiscTitles>(discTitles("Album", "", {{2, {"Two", ""}}})));
    }

    // Something planted where an entry goes: neither read nor written through, and the target of
    // a link left as it was.
    void plantedEntries_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link to a file of the user's") << QStringLiteral("link");
        QTest::newRow("a link to nowhere") << QStringLiteral("dangling");
        QTest::newRow("a named pipe") << QStringLiteral("fifo");
    }
    void plantedEntries()
    {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(m_cache->directory()));
        const QString path = m_cache->filePath(Disc);
        const QString target = m_dir->filePath(QStringLiteral("precious"));
        // A valid entry for Disc, so reading through the link would return the title Planted
        // instead of nothing.
        const QByteArray precious = entry(R"("found":true,"title":"Planted")");
        // Returns whether planting worked. It is called twice because read removes what the first
        // call made.
        const auto plant = [&] {
            if (kind == u"fifo")
                return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
            return QFile::link(kind == u"link" ? target : target + QStringLiteral(".gone"), path);
        };
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(precious);
        file.close();

        QVERIFY(plant());
        // Covers one message only: the write further down must replace the second plant without a
        // warning.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("removed .* not a regular file")));
        QCOMPARE(m_cache->read(Disc), std::nullopt);
        struct stat status
        {
        };
        // lstat looks at the link itself; stat would also fail on a dangling link that is still
        // there.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), -1);

        QVERIFY(plant());
        const DiscTitles titles = discTitles("Album", "", {});
        QVERIFY(m_cache->write(Disc, titles));
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY(S_ISREG(status.st_mode));
        QCOMPARE(m_cache->read(Disc), std::optional<DiscTitles>(titles));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), precious);
        // Writing through the dangling link would have created this file.
        QVERIFY(!QFile::exists(target + QStringLiteral(".gone")));
        // No temporary file is left behind.
        QCOMPARE(QDir(m_cache->directory()).entryList(QDir::Files | QDir::System),
            QStringList {Disc + QStringLiteral(".json")});
    }

    void noFileForWhatIsNoDiscId()
    {
        for (const QString &id : {QStringLiteral("../../../../../../../etc/x"), QString()}) {
            QVERIFY(m_cache->filePath(id).isEmpty());
            QVERIFY(!m_cache->write(id, discTitles("Album", "", {})));
            QCOMPARE(m_cache->read(id), std::nullopt);
        }
        // Refused IDs must not even cause the folder to be made.
        QVERIFY(!QFile::exists(m_cache->directory()));
    }

    void aFolderThatCannotBeMadeIsLogged()
    {
        // A plain file stands where the parent folder should be, so making the folder fails
        // whatever rights the user has.
        QFile blocker(m_dir->path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const TitleCache cache(blocker.fileName());
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("cannot use the cache folder")));
        QVERIFY(!cache.write(Disc, discTitles("Album", "", {})));
    }

private:
    // Optional, so that init can build both anew. Members are destroyed in reverse order, so the
    // cache goes before its folder is removed.
    std::optional<QTemporaryDir> m_dir;
    std::optional<TitleCache> m_cache;
};

QTEST_GUILESS_MAIN(TestTitleCache)
#include "tst_titlecache.moc"
