// SPDX-License-Identifier: GPL-3.0-or-later
// The player's side of the title lookup: when it starts the lookup program and with what, and
// how it takes what the program says. The program is played by small scripts here; the real one
// is tested on its own (tests/lookup) and with the player (tests/e2e).

#include "covercache.h"
#include "lookupnews.h"
#include "musicbrainzdiscid.h"
#include "showntext.h"
#include "silentaudiooutput.h"
#include "titlecache.h"
#include "titlefeed.h"
#include "titlesentry.h"
#include "tmediaplayer.h"
#include "tocarguments.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <cerrno>
#include <memory>

namespace {
const QString Tones = QStringLiteral(SPINDECK_DISC_DIR "/tones.cue");

DeviceParts silentParts()
{
    DeviceParts parts = DeviceParts::standard();
    parts.makeOutput = [] { return std::make_unique<SilentAudioOutput>(); };
    return parts;
}

// The feed's log lines, taken from the test's log while it lives; the rest goes on as before.
class LogCapture
{
public:
    LogCapture()
        : m_former(qInstallMessageHandler(&LogCapture::handle))
    {
        s_lines = &m_lines;
        s_former = m_former;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_former);
        s_lines = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    QStringList lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_lines && type == QtWarningMsg && qstrcmp(context.category, "spindeck.titles") == 0)
            s_lines->append(text);
        else
            s_former(type, context, text);
    }
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_former = nullptr;
    QtMessageHandler m_former;
    QStringList m_lines;
};

DiscTitles foundTitles()
{
    return {QStringLiteral("Found Album"), QStringLiteral("Found Band"),
        {{1, {QStringLiteral("Found 1"), {}}}, {2, {QStringLiteral("Found 2"), {}}}}};
}
} // namespace

class TestTitleFeed : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMediaPlayer> m_device;
    Toc m_toc;
    QString m_discId;

    QString file(const QString &name) const { return m_dir->filePath(name); }
    QString program() const { return file(QStringLiteral("lookup")); }
    // A stand-in for the lookup program (program()): notes its arguments, then runs `body`.
    bool writeProgram(const QByteArray &body) const
    {
        QFile script(program());
        const QByteArray text = "#!/bin/sh\nprintf '%s\\n' \"$@\" >'"
            + QFile::encodeName(file("arguments")) + "'\n" + body + "\n";
        return script.open(QIODevice::WriteOnly) && script.write(text) == text.size()
            && script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool wasStarted() const { return QFile::exists(file(QStringLiteral("arguments"))); }
    // The arguments the program was last started with.
    QStringList startedWith() const
    {
        QFile arguments(file(QStringLiteral("arguments")));
        if (!arguments.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(arguments.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // What the program does asked for the AccurateRip entry alone: it prints nothing.
    static QByteArray endWhenAccurateRipOnly()
    {
        return QByteArray("[ \"$1\" = ") + AccurateRipOnlyOption + " ] && exit 0\n";
    }

private slots:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(file(QStringLiteral("cache"))));
        m_device = std::make_unique<TMediaPlayer>(Tones, silentParts());
        m_device->open();
        QTRY_VERIFY(!m_device->toc().isEmpty());
        QVERIFY(m_device->titles().isEmpty()); // a disc without CD-Text
        m_toc = m_device->toc();
        m_discId = musicBrainzDiscId(m_toc);
        QFile entry(file(QStringLiteral("entry")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(titlesEntry(m_discId, foundTitles()) + '\n');
    }
    void cleanup() { m_device.reset(); }

    void titlesFromTheProgram()
    {
        QVERIFY(writeProgram("cat '" + QFile::encodeName(file("entry")) + "'"));
        TitleFeed feed(m_device.get(), program(), {});
        QTRY_COMPARE(m_device->titles(), foundTitles());
        QCOMPARE(startedWith(), tocArguments(m_toc));
    }

    // Each thing the program says is taken as it comes, while it goes on: the titles, then the
    // cover it kept (which joins them), and the word that it kept the AccurateRip entry.
    void eachAnswerAsItComes()
    {
        DiscTitles titles = foundTitles();
        titles.release = QStringLiteral("22222222-2222-4222-8222-222222222222");
        QFile entry(file(QStringLiteral("entry")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(titlesEntry(m_discId, titles) + '\n');
        entry.close();
        const CoverCache covers;
        const QByteArray step = file(QStringLiteral("step")).toUtf8();
        // Each step waits for the test to have seen the one before: the program never ends.
        QVERIFY(writeProgram("cat '" + QFile::encodeName(file("entry")) + "'\n" + "while [ ! -e '"
            + step + "1' ]; do sleep 0.05; done\n" + "mkdir -p '"
            + QFile::encodeName(covers.directory()) + "'\nprintf png >'"
            + QFile::encodeName(covers.filePath(titles.release)) + "'\necho '"
            + keptLine(LookupKept::Cover) + "'\n" + "while [ ! -e '" + step
            + "2' ]; do sleep 0.05; done\n" + "echo '" + keptLine(LookupKept::AccurateRip)
            + "'\nexec sleep 30"));
        int changed = 0;
        TitleFeed feed(m_device.get(), program(), {}, [](const Toc &) { return true; });
        connect(&feed, &TitleFeed::cachesChanged, this, [&changed] { ++changed; });
        QTRY_COMPARE(m_device->titles(), titles);
        QVERIFY(QFile(QString::fromUtf8(step + "1")).open(QIODevice::WriteOnly));
        DiscTitles withCover = titles;
        withCover.coverFile = covers.filePath(titles.release);
        QTRY_COMPARE(m_device->titles(), withCover);
        QCOMPARE(changed, 0);
        QVERIFY(QFile(QString::fromUtf8(step + "2")).open(QIODevice::WriteOnly));
        QTRY_COMPARE(changed, 1);
    }

    // The cover of a disc whose titles are kept: shown from the cover cache, and the program
    // started for it only when it is wanted.
    void theCover_data()
    {
        QTest::addColumn<QString>("kept"); // in the cover cache: nothing, cover, mark
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("started");
        QTest::newRow("kept: shown, nobody asked") << "cover" << true << false;
        QTest::newRow("none a moment ago: nobody asked") << "mark" << true << false;
        QTest::newRow("wanted: the program keeps it") << "nothing" << true << true;
        QTest::newRow("wanted, but the lookup off") << "nothing" << false << false;
    }
    void theCover()
    {
        QFETCH(QString, kept);
        QFETCH(bool, enabled);
        QFETCH(bool, started);
        DiscTitles titles = foundTitles();
        titles.release = QStringLiteral("22222222-2222-4222-8222-222222222222");
        QVERIFY(TitleCache().write(m_discId, titles));
        const CoverCache covers;
        if (kept == u"cover")
            QVERIFY(covers.store(titles.release, "png"));
        if (kept == u"mark")
            QVERIFY(covers.markNone(titles.release));
        // What the program does when asked: keeps the cover, says the titles.
        QVERIFY(writeProgram("mkdir -p '" + QFile::encodeName(covers.directory())
            + "'\nprintf png >'" + QFile::encodeName(covers.filePath(titles.release)) + "'\ncat '"
            + QFile::encodeName(file("entry")) + "'"));
        QFile entry(file(QStringLiteral("entry")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(titlesEntry(m_discId, titles) + '\n');
        entry.close();

        TitleFeed feed(m_device.get(), program(), {enabled, QUrl()});
        DiscTitles shown = titles;
        if (kept == u"cover" || started)
            shown.coverFile = covers.filePath(titles.release);
        QTRY_COMPARE(m_device->titles(), shown);
        QTest::qWait(300);
        QCOMPARE(wasStarted(), started);
        if (started)
            QCOMPARE(startedWith(), tocArguments(m_toc)); // for the cover: the titles' request
    }

    void notStarted_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("cached");
        QTest::newRow("the lookup off") << false << false;
        QTest::newRow("the disc in the cache") << true << true;
    }
    void notStarted()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, cached);
        if (cached)
            QVERIFY(TitleCache().write(m_discId, foundTitles()));
        QVERIFY(writeProgram("true"));
        TitleFeed feed(m_device.get(), program(), {enabled, QUrl()});
        if (cached)
            QTRY_COMPARE(m_device->titles(), foundTitles());
        QTest::qWait(300);
        QVERIFY(!wasStarted());
        if (!cached)
            QVERIFY(m_device->titles().isEmpty());
    }

    // The program fetches more than titles: when something else is wanted for the disc, it is
    // started for a disc whose titles are kept too (told that titles are not wanted), and says
    // when it has ended, failed or not.
    void somethingElseWanted_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("answers"); // the program says the titles, or fails
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("titled");
        QTest::addColumn<bool>("titlesAsked"); // started without AccurateRipOnlyOption
        QTest::newRow("titles kept") << true << true << true << true << true << false;
        QTest::newRow("titles wanted too") << false << true << true << true << true << true;
        QTest::newRow("the titles' lookup failed")
            << false << true << false << true << false << true;
        QTest::newRow("the lookup off") << true << false << true << false << true << false;
    }
    void somethingElseWanted()
    {
        QFETCH(bool, kept);
        QFETCH(bool, enabled);
        QFETCH(bool, answers);
        QFETCH(bool, started);
        QFETCH(bool, titled);
        QFETCH(bool, titlesAsked);
        if (kept)
            QVERIFY(TitleCache().write(m_discId, foundTitles()));
        QVERIFY(writeProgram(endWhenAccurateRipOnly()
            + (answers ? "cat '" + QFile::encodeName(file("entry")) + "'" : "exit 1")));
        QList<Toc> asked;
        QList<Toc> ended;
        TitleFeed feed(m_device.get(), program(), {enabled, QUrl()}, [&asked](const Toc &disc) {
            asked.append(disc);
            return true;
        });
        connect(&feed, &TitleFeed::cachesChanged, this,
            [&ended](const Toc &disc) { ended.append(disc); });
        QCOMPARE(asked, QList<Toc> {m_toc});
        if (started)
            QTRY_COMPARE(ended, QList<Toc> {m_toc});
        QTest::qWait(300);
        QCOMPARE(wasStarted(), started);
        QCOMPARE(ended.size(), started ? 1 : 0);
        QCOMPARE(m_device->titles(), titled ? foundTitles() : DiscTitles {});
        if (started) {
            const QStringList disc = tocArguments(m_toc);
            QCOMPARE(startedWith(),
                titlesAsked ? disc
                            : QStringList {QString::fromLatin1(AccurateRipOnlyOption)} + disc);
        }
    }

    // A disc with titles of its own (CD-Text) keeps them; the program is started for it only
    // when something else is wanted, and then asks for no titles.
    void aDiscWithItsOwnTitles_data()
    {
        QTest::addColumn<bool>("alsoWanted");
        QTest::newRow("nothing else wanted") << false;
        QTest::newRow("something else wanted") << true;
    }
    void aDiscWithItsOwnTitles()
    {
        QFETCH(bool, alsoWanted);
        m_device = std::make_unique<TMediaPlayer>(
            QStringLiteral(SPINDECK_DISC_DIR "/titled.cue"), silentParts());
        m_device->open();
        QTRY_VERIFY(!m_device->toc().isEmpty() && !m_device->titles().isEmpty());
        const DiscTitles own = m_device->titles();
        QVERIFY(writeProgram(endWhenAccurateRipOnly() + "exit 1"));
        int ended = 0;
        TitleFeed feed(
            m_device.get(), program(), {}, [alsoWanted](const Toc &) { return alsoWanted; });
        connect(&feed, &TitleFeed::cachesChanged, this, [&ended] { ++ended; });
        if (alsoWanted)
            QTRY_COMPARE(ended, 1);
        QTest::qWait(300);
        QCOMPARE(wasStarted(), alsoWanted);
        if (alsoWanted) {
            QCOMPARE(startedWith(),
                QStringList {QString::fromLatin1(AccurateRipOnlyOption)}
                    + tocArguments(m_device->toc()));
        }
        QCOMPARE(m_device->titles(), own);
    }

    void whatIsNoEntryIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("words of its own without end")
            << QByteArray("exec yes '") + keptLine(LookupKept::AccurateRip) + "'"
            << QStringLiteral("said more than");

        QTest::newRow("no JSON") << QByteArray("echo '<html>busy</html>'")
                                 << QStringLiteral("no entry for disc");
        QTest::newRow("another disc's entry")
            << QByteArray("echo '{\"version\":1,\"discId\":\"xKqlw2fCeZ.6vB0X5iMbmzbw2S4-\","
                          "\"found\":true,\"title\":\"Other\"}'")
            << QStringLiteral("no entry for disc");
        QTest::newRow("killed") << QByteArray("kill -9 $$") << QStringLiteral("ended with");
    }
    void whatIsNoEntryIsIgnored()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        const LogCapture capture;
        QVERIFY(writeProgram(body));
        TitleFeed feed(m_device.get(), program(), {});
        // Judged once the feed has said why it took nothing.
        QTRY_COMPARE(capture.lines().size(), 1);
        QVERIFY2(capture.lines().constFirst().contains(logged),
            qPrintable(capture.lines().constFirst()));
        QVERIFY(m_device->titles().isEmpty());
    }

    void theProgramsErrorsAreLoggedCleanedAndBounded_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("escape sequences, a bell, a carriage return")
            << QByteArray("printf 'failed: \\033]0;owned\\007\\033[2J\\rgone\\n\\n' >&2")
            << QStringList {QStringLiteral("failed: ]0;owned[2Jgone")};
        QTest::newRow("a last line without its break") << QByteArray(
            "printf 'one\\ntwo' >&2") << QStringList {QStringLiteral("one"), QStringLiteral("two")};
        QTest::newRow("a line without end, cut")
            << QByteArray("head -c 100000 /dev/zero | tr '\\0' y >&2; printf '\\nafter\\n' >&2")
            << QStringList {
                   QString(MaxShownLength - 1, u'y') + QChar(0x2026), QStringLiteral("after")};
        QStringList flood(MaxLookupErrorLines, QStringLiteral("again"));
        flood.append(
            QStringLiteral("the lookup program said more on its error channel; not shown"));
        QTest::newRow("a flood of lines") << QByteArray("yes again | head -n 5000 >&2") << flood;
    }
    void theProgramsErrorsAreLoggedCleanedAndBounded()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, logged);
        const LogCapture capture;
        QVERIFY(writeProgram(body + "\nexit 1"));
        TitleFeed feed(m_device.get(), program(), {});
        // What the program said, line by line, and nothing beyond the bound.
        QTRY_COMPARE(capture.lines(), logged);
    }

    void aMissingProgramIsLoggedOnce()
    {
        const LogCapture capture;
        TitleFeed feed(m_device.get(), file(QStringLiteral("no-such-program")), {});
        QTRY_COMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().constFirst().contains(u"cannot start the lookup program"));
        QVERIFY(m_device->titles().isEmpty());
    }

    void aProgramStillRunningEndsWithThePlayer()
    {
        const QString pidFile = file(QStringLiteral("pid"));
        QVERIFY(writeProgram("echo $$ >'" + QFile::encodeName(pidFile) + "'\nexec sleep 30"));
        {
            // A warning that the program was left running fails the test (init()).
            TitleFeed feed(m_device.get(), program(), {});
            QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
        }
        QFile written(pidFile);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const pid_t pid = written.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        // Ended and reaped: nothing of that number is left, not even a zombie.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
    }
};

QTEST_GUILESS_MAIN(TestTitleFeed)
#include "tst_titlefeed.moc"
