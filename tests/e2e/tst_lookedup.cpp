// SPDX-License-Identifier: GPL-3.0-or-later
// The real program with a disc that carries no CD-Text, its title lookup pointed at a stand-in
// for MusicBrainz on 127.0.0.1: the titles found reach the desktop's media controls, a second
// start takes them from the cache, a lookup turned off sends nothing, a server that hangs
// never holds the player, one that never ends its answer leaves the player's memory alone,
// named pipes planted as the settings file or a cache entry do not stop the start, and a signal
// to end ends the lookup with the player, as does a kill the player cannot catch. The lookup
// runs in the program beside the player; these tests reach it only through the player.

#include "accurateripdiscid.h"
#include "markedpicture.h"
#include "mprisclient.h"
#include "musicbrainzanswer.h"
#include "musicbrainzdiscid.h"
#include "stubserver.h"
#include "testservices.h"
#include "xwindows.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {
const QString Program = QStringLiteral(SPINDECK_PROGRAM);
const QString ProgramFolder = QStringLiteral(SPINDECK_PROGRAM_FOLDER);
const QString Tones = QStringLiteral(SPINDECK_DISC_DIR "/tones.cue");
// tones.cue as the drive reads it: four tracks of six seconds.
const Toc TonesToc {{{1, 0}, {2, 450}, {3, 900}, {4, 1350}}, 1800};
const QStringList TitleFormat {
    "metadata", "--format", "{{xesam:trackNumber}}|{{xesam:title}}|{{xesam:album}}"};
constexpr int StartMs = 10000;
} // namespace

class TestLookedUp : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder; // the program folder
    std::unique_ptr<QTemporaryDir> m_home; // the player's settings and cache
    std::unique_ptr<StubServer> m_stub;
    QProcess m_player;

    // The player's peak resident memory so far, in KiB (VmHWM).
    qint64 playerPeakKb() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_player.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }
    // The processes whose parent is `parent`, as /proc lists them.
    static QList<qint64> childrenOf(qint64 parent)
    {
        QList<qint64> children;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (entry.toLongLong() <= 0 || !stat.open(QIODevice::ReadOnly))
                continue;
            // pid (name) state ppid ...: the name may hold spaces, not a closing parenthesis.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
                children.append(entry.toLongLong());
        }
        return children;
    }
    // Whether process `pid` has ended: gone, or a zombie waiting to be reaped.
    static bool ended(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    }
    // By default no AccurateRip server: the stub's requests are the titles' and the covers'
    // alone.
    void writeSettings(bool enabled, const QUrl &accurateRip = {})
    {
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("config/spindeck")));
        QFile settings(m_home->filePath(QStringLiteral("config/spindeck/spindeck.conf")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(
            QStringLiteral("[lookup]\nenabled=%1\nserver=%2\ncoverart=%2\naccuraterip=%3\n")
                .arg(enabled ? "true" : "false", m_stub->url().toString(), accurateRip.toString())
                .toUtf8());
    }
    void startPlayer()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath("config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home->filePath("cache"));
        for (const char *category : {"LC_ALL", "LC_NUMERIC", "LC_MESSAGES"})
            environment.remove(QString::fromLatin1(category));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("fr_FR.UTF-8"));
        m_player.setProcessEnvironment(environment);
        m_player.setWorkingDirectory(m_folder.path());
        m_player.setProcessChannelMode(QProcess::ForwardedChannels);
        m_player.start(Program, {Tones});
        QVERIFY(m_player.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!playerWindow().isEmpty() && playerOnTheBus(), StartMs);
    }
    void stopPlayer()
    {
        if (m_player.state() != QProcess::NotRunning) {
            // Ended as a session ends it, so that its lookup goes too.
            m_player.terminate();
            if (!m_player.waitForFinished(StartMs))
                m_player.kill();
            m_player.waitForFinished();
        }
        QTRY_VERIFY(!playerOnTheBus());
    }

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_SERVICE(testDisplayAvailable(), QStringLiteral("an X server (DISPLAY)"));
        REQUIRE_TEST_SERVICE(
            QDBusConnection::sessionBus().isConnected(), QStringLiteral("a session bus"));
        for (const char *proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(proxy);
        QVERIFY2(!playerOnTheBus(), "another player runs on the test bus");
        QVERIFY(m_folder.isValid());
        QVERIFY(QFile::copy(ProgramFolder + QStringLiteral("/main.bmp"),
            m_folder.filePath(QStringLiteral("main.bmp"))));
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        m_stub = std::make_unique<StubServer>();
    }

    void cleanup()
    {
        stopPlayer();
        m_stub.reset();
        m_home.reset();
    }

    void titlesFoundReachTheDesktopAndTheCache()
    {
        const QString discId = musicBrainzDiscId(TonesToc);
        m_stub->answer(discId,
            {{200,
                musicBrainzAnswer(TonesToc, QStringLiteral("Found Album"),
                    QStringLiteral("Found Band"), QStringLiteral("Found %1"))}});
        writeSettings(true);
        startPlayer();
        QTRY_COMPARE_WITH_TIMEOUT(
            playerctl(TitleFormat), QStringLiteral("1|Found 1|Found Album"), StartMs);
        QCOMPARE(playerctl({"metadata", "xesam:artist"}), QStringLiteral("Found Band"));
        QCOMPARE(m_stub->requestsFor(discId), 1);
        QVERIFY(m_stub->requests().constFirst().userAgent.startsWith("spindeck/"));
        QCOMPARE(playerctl({"next"}), QString());
        QTRY_COMPARE(playerctl(TitleFormat), QStringLiteral("2|Found 2|Found Album"));

        // The disc once seen needs no network again.
        stopPlayer();
        startPlayer();
        QTRY_COMPARE_WITH_TIMEOUT(
            playerctl(TitleFormat), QStringLiteral("1|Found 1|Found Album"), StartMs);
        QCOMPARE(m_stub->requestsFor(discId), 1);
    }

    // A French user's compilation: the French edition, its second disc, each track by its own
    // singer, and a cover kept clean from the image host the archive sends the player to.
    void theUsersEditionWithItsCover()
    {
        const QString discId = musicBrainzDiscId(TonesToc);
        const QByteArray marker = "MARKER-e2e-served-comment";
        const QByteArray jpeg = markedPicture({800, 800}, "jpeg", marker);
        QVERIFY(!jpeg.isEmpty());
        StubServer images(QHostAddress(QStringLiteral("127.0.0.2")));
        images.answer(QStringLiteral("/front.jpg"), {{200, jpeg + marker}});
        m_stub->answer(discId, {{200, compilationAnswer(TonesToc)}});
        m_stub->answer(QStringLiteral("/release/") + FrEdition + QStringLiteral("/front-500"),
            {{307, {}, 0, false, images.url().toEncoded() + "/front.jpg"}});
        writeSettings(true);
        startPlayer();

        const QStringList artUrl {"metadata", "mpris:artUrl"};
        QTRY_VERIFY_WITH_TIMEOUT(playerctl(artUrl).startsWith(u"file://"), 3 * StartMs);
        QCOMPARE(playerctl(TitleFormat), QStringLiteral("1|Song 1|Les Tubes de l'Année"));
        QCOMPARE(playerctl({"metadata", "xesam:discNumber"}), QStringLiteral("2"));
        QCOMPARE(playerctl({"metadata", "xesam:albumArtist"}), QStringLiteral("Various Artists"));
        QCOMPARE(playerctl({"metadata", "xesam:artist"}), QStringLiteral("Singer 1"));
        const QString cover = QUrl(playerctl(artUrl)).toLocalFile();
        QFile file(cover);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(marker));
        QCOMPARE(QImageReader(cover).size(), QSize(500, 500));
        QCOMPARE(images.requests().size(), 1);

        // The next start shows it, and asks nobody.
        const qsizetype asked = m_stub->requests().size();
        stopPlayer();
        startPlayer();
        QTRY_COMPARE_WITH_TIMEOUT(
            playerctl(artUrl), QUrl::fromLocalFile(cover).toString(), StartMs);
        QCOMPARE(playerctl({"metadata", "xesam:discNumber"}), QStringLiteral("2"));
        QTest::qWait(1500);
        QCOMPARE(m_stub->requests().size(), asked);
        QCOMPARE(images.requests().size(), 1);
    }

    // The titles show the moment MusicBrainz has answered, while the cover archive and the
    // AccurateRip server have taken their requests and say nothing.
    void titlesWhileTheOthersHang()
    {
        StubServer accurateRip(QHostAddress(QStringLiteral("127.0.0.3")));
        accurateRip.answer(accurateRipUrl(accurateRip.url(), accurateRipDiscId(TonesToc)).path(),
            {{200, {}, 0, true}});
        m_stub->answer(musicBrainzDiscId(TonesToc), {{200, compilationAnswer(TonesToc)}});
        const QString cover
            = QStringLiteral("/release/") + FrEdition + QStringLiteral("/front-500");
        m_stub->answer(cover, {{200, {}, 0, true}});
        writeSettings(true, accurateRip.url());
        QElapsedTimer clock;
        clock.start();
        startPlayer();
        QTRY_COMPARE_WITH_TIMEOUT(
            playerctl(TitleFormat), QStringLiteral("1|Song 1|Les Tubes de l'Année"), StartMs);
        qInfo("the titles %lld ms after the player's start", clock.elapsed());
        // Both were asked, neither has answered, and the titles did not wait for them.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_stub->requestsFor(cover) == 1 && !accurateRip.requests().isEmpty(), StartMs);
        QCOMPARE(childrenOf(m_player.processId()).size(), 1);
        QVERIFY(!playerctl({"metadata", "mpris:artUrl"}).startsWith(u"file://"));
        stopPlayer(); // before the servers go, which the lookup would take for failures
    }

    // A cover of 30 MB is refused by the lookup program; the player holds none of it.
    void aHugeCoverLeavesThePlayerAlone()
    {
        m_stub->answer(musicBrainzDiscId(TonesToc), {{200, compilationAnswer(TonesToc)}});
        m_stub->answer(QStringLiteral("/release/") + FrEdition + QStringLiteral("/front-500"),
            {{200, QByteArray(qsizetype(64) * 1024, '\xff'), 0, false, {},
                StubServer::Response::Endless, qint64(30) * 1024 * 1024}});
        writeSettings(true);
        startPlayer();
        QTRY_COMPARE_WITH_TIMEOUT(
            playerctl(TitleFormat), QStringLiteral("1|Song 1|Les Tubes de l'Année"), 3 * StartMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(m_home->filePath(
                QStringLiteral("cache/spindeck/covers/") + FrEdition + QStringLiteral(".none"))),
            StartMs);
        QVERIFY(!playerctl({"metadata", "mpris:artUrl"}).startsWith(u"file://"));
        const qint64 peakKb = playerPeakKb();
        qInfo("the player's peak with a 30 MB cover refused: %lld KiB", peakKb);
        QVERIFY2(peakKb > 0 && peakKb < 150L * 1024, qPrintable(QString::number(peakKb)));
    }

    void aLookupTurnedOffSendsNothing()
    {
        writeSettings(false);
        startPlayer();
        QCOMPARE(playerctl({"play"}), QString());
        QTRY_COMPARE(playerctl({"status"}), QStringLiteral("Playing"));
        QTest::qWait(2000); // time enough for a request to arrive, were one sent
        QVERIFY(m_stub->requests().isEmpty());
        QCOMPARE(playerctl(TitleFormat), QStringLiteral("1|Track 1|"));
    }

    void anEndlessAnswerLeavesThePlayerAlone()
    {
        m_stub->answer(musicBrainzDiscId(TonesToc),
            {{200, QByteArray(qsizetype(64) * 1024, ' '), 0, false, {},
                StubServer::Response::Endless}});
        writeSettings(true);
        startPlayer();
        QTRY_COMPARE_WITH_TIMEOUT(m_stub->requests().size(), 1, StartMs);
        // Cut by the lookup program, which then ends; the player never held any of it.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_stub->streamedBytes() > 0 && m_stub->openConnections() == 0, StartMs);
        const qint64 peakKb = playerPeakKb();
        QVERIFY2(peakKb > 0 && peakKb < 100L * 1024, qPrintable(QString::number(peakKb)));
        QCOMPARE(playerctl({"play"}), QString());
        QTRY_COMPARE(playerctl({"status"}), QStringLiteral("Playing"));
        QCOMPARE(playerctl(TitleFormat), QStringLiteral("1|Track 1|"));
    }

    void namedPipesDoNotStopTheStart_data()
    {
        QTest::addColumn<bool>("asSettings");
        QTest::newRow("a named pipe as the settings file") << true;
        QTest::newRow("a named pipe as the disc's cache entry") << false;
    }
    void namedPipesDoNotStopTheStart()
    {
        QFETCH(bool, asSettings);
        const QString discId = musicBrainzDiscId(TonesToc);
        m_stub->answer(discId,
            {{200,
                musicBrainzAnswer(TonesToc, QStringLiteral("Found Album"),
                    QStringLiteral("Found Band"), QStringLiteral("Found %1"))}});
        writeSettings(true);
        const QString pipe = asSettings
            ? m_home->filePath(QStringLiteral("config/spindeck/spindeck.conf"))
            : m_home->filePath(
                QStringLiteral("cache/spindeck/") + discId + QStringLiteral(".json"));
        QVERIFY(QDir().mkpath(QFileInfo(pipe).path()));
        QFile::remove(pipe);
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        startPlayer();
        QCOMPARE(playerctl({"play"}), QString());
        QTRY_COMPARE(playerctl({"status"}), QStringLiteral("Playing"));
        if (asSettings) {
            // The user's choice cannot be read: nothing is sent.
            QTest::qWait(1500);
            QVERIFY(m_stub->requests().isEmpty());
        } else {
            // A miss: looked up, and kept in a file of the program's own.
            QTRY_COMPARE_WITH_TIMEOUT(
                playerctl(TitleFormat), QStringLiteral("1|Found 1|Found Album"), StartMs);
            QVERIFY(QFileInfo(pipe).isFile());
        }
    }

    void aServerThatHangsNeverHoldsThePlayer()
    {
        m_stub->answer(musicBrainzDiscId(TonesToc), {{200, {}, 0, true}});
        writeSettings(true);
        startPlayer();
        QTRY_COMPARE(m_stub->requests().size(), 1);
        // Every control answers at once while the request hangs, and the track keeps its name.
        QCOMPARE(playerctl({"play"}), QString());
        QTRY_COMPARE(playerctl({"status"}), QStringLiteral("Playing"));
        QCOMPARE(playerctl({"next"}), QString());
        QTRY_COMPARE(playerctl(TitleFormat), QStringLiteral("2|Track 2|"));
        QCOMPARE(playerctl({"stop"}), QString());
        QTRY_COMPARE(playerctl({"status"}), QStringLiteral("Stopped"));
    }

    void aSignalToEndEndsTheLookupWithThePlayer_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void aSignalToEndEndsTheLookupWithThePlayer()
    {
        QFETCH(int, signal);
        m_stub->answer(musicBrainzDiscId(TonesToc), {{200, {}, 0, true}});
        writeSettings(true);
        startPlayer();
        QTRY_COMPARE_WITH_TIMEOUT(m_stub->requests().size(), 1, StartMs);
        const QList<qint64> lookups = childrenOf(m_player.processId());
        QCOMPARE(lookups.size(), 1);

        QVERIFY(::kill(pid_t(m_player.processId()), signal) == 0);
        // Ended as Close ends it: by its own hand, and its lookup with it, not left to init.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_player.state() == QProcess::NotRunning && ended(lookups.constFirst()), 1000);
        QCOMPARE(m_player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_player.exitCode(), 0);
    }

    // Killed outright (SIGKILL), the player ends nothing itself; its lookup goes all the same,
    // not left running under init until its own deadlines.
    void aKilledPlayerTakesItsLookupWithIt()
    {
        m_stub->answer(musicBrainzDiscId(TonesToc), {{200, {}, 0, true}});
        writeSettings(true);
        startPlayer();
        QTRY_COMPARE_WITH_TIMEOUT(m_stub->requests().size(), 1, StartMs);
        const QList<qint64> lookups = childrenOf(m_player.processId());
        QCOMPARE(lookups.size(), 1);

        m_player.kill();
        QTRY_VERIFY_WITH_TIMEOUT(ended(lookups.constFirst()), 1000);
        // Its end may have been seen already while waiting above.
        QTRY_COMPARE(m_player.state(), QProcess::NotRunning);
        QCOMPARE(m_player.exitStatus(), QProcess::CrashExit);
    }
};

QTEST_GUILESS_MAIN(TestLookedUp)
#include "tst_lookedup.moc"
