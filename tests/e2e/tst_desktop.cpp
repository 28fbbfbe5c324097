// SPDX-License-Identifier: GPL-3.0-or-later
// The real program as the desktop reaches it, under the test X server and session bus: a real
// MPRIS client (playerctl), the keys, and a second start handing over its disc. Judged by what
// the sound sink hears and what the player announces on the bus.

#include "mprisclient.h"
#include "sinkrecorder.h"
#include "soundcheck.h"
#include "xwindows.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString Program = QStringLiteral(SPINDECK_PROGRAM);
const QString ProgramFolder = QStringLiteral(SPINDECK_PROGRAM_FOLDER);
const QString MkDisc = QStringLiteral(MKDISC_PROGRAM);
const QString Tones = QStringLiteral(SPINDECK_DISC_DIR "/tones.cue"); // 400, 500, 630, 800 Hz
const QList<double> Frequencies = {400, 500, 630, 800};
const QString Service = QStringLiteral("org.mpris.MediaPlayer2.spindeck");
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString ErrorBoxTitle = QStringLiteral("spindeck");
constexpr int WindowMs = 250;
constexpr int DeadlineMs = 5000;
constexpr int StartMs = 10000;
} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private:
    SinkRecorder m_recorder;
    QTemporaryDir m_folder; // the program folder, and a second disc in a folder with a space
    QString m_shortDisc;
    QProcess m_player;
    QList<QVariantMap> m_announced; // the player interface's PropertiesChanged, in order

    bool hearing(double frequency) const
    {
        const SoundVerdict verdict = judgeSound(m_recorder.last(WindowMs), Frequencies);
        return verdict.kind == SoundVerdict::Tone && verdict.frequency == frequency;
    }
    bool hearingSilence() const
    {
        return judgeSound(m_recorder.last(WindowMs), Frequencies).kind == SoundVerdict::Silence;
    }
    /// Whether the player announced `property` with `value` (or, for Metadata, a track number).
    bool announced(const QString &property, const QVariant &value) const
    {
        for (const QVariantMap &changed : m_announced) {
            QVariant seen = changed.value(property);
            if (property == QLatin1String("Metadata"))
                seen = qdbus_cast<QVariantMap>(seen).value(QStringLiteral("xesam:trackNumber"));
            if (seen == value)
                return true;
        }
        return false;
    }
    static QDBusMessage playerCall(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call
            = QDBusMessage::createMethodCall(Service, ObjectPath, PlayerInterface, method);
        call.setArguments(arguments);
        return call;
    }
    static QDBusMessage statusCall()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(Service, ObjectPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << PlayerInterface << QStringLiteral("PlaybackStatus");
        return get;
    }
    /// Closes the error box with its OK key, as a person would.
    static bool closeErrorBox()
    {
        const QString box = visibleWindow(ErrorBoxTitle);
        return !box.isEmpty() && xdotool({QStringLiteral("windowfocus"), box})
            && xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }
    static int runSecondStart(const QStringList &arguments, const QString &folder)
    {
        QProcess second;
        second.setWorkingDirectory(folder);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(Program, arguments);
        if (!second.waitForFinished(DeadlineMs) || second.exitStatus() != QProcess::NormalExit)
            return -1;
        return second.exitCode();
    }

private Q_SLOTS:
    void propertiesChanged(
        const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            m_announced.append(changed);
    }

    void initTestCase()
    {
        REQUIRE_TEST_SERVICE(testDisplayAvailable(), QStringLiteral("an X server (DISPLAY)"));
        REQUIRE_TEST_SERVICE(
            QDBusConnection::sessionBus().isConnected(), QStringLiteral("a session bus"));
        REQUIRE_TEST_SINK();
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty());
        QVERIFY2(!playerOnTheBus(), "another player runs on the test bus");
        QVERIFY(m_folder.isValid());
        QVERIFY(QFile::copy(ProgramFolder + QStringLiteral("/main.bmp"),
            m_folder.filePath(QStringLiteral("main.bmp"))));
        QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("other disc")));
        m_shortDisc = m_folder.filePath(QStringLiteral("other disc/short.cue"));
        QCOMPARE(QProcess::execute(MkDisc,
                     {m_shortDisc, QStringLiteral("tone:630:2"), QStringLiteral("tone:800:2")}),
            0);
        QVERIFY(QDBusConnection::sessionBus().connect(Service, ObjectPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
            this, SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        QVERIFY(m_recorder.start());
    }

    void init()
    {
        m_announced.clear();
        m_player.setWorkingDirectory(m_folder.path());
        m_player.setProcessChannelMode(QProcess::ForwardedChannels);
        m_player.start(Program, {Tones});
        QVERIFY(m_player.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!playerWindow().isEmpty() && playerOnTheBus(), StartMs);
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), DeadlineMs);
    }

    void cleanup()
    {
        if (m_player.state() != QProcess::NotRunning) {
            m_player.kill();
            m_player.waitForFinished();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!playerOnTheBus(), DeadlineMs);
    }

    void playerctlDrivesThePlayer()
    {
        QCOMPARE(playerctl({"status"}), QStringLiteral("Stopped"));
        QCOMPARE(playerctl({"metadata", "--format", "{{xesam:trackNumber}}|{{xesam:title}}"}),
            QStringLiteral("1|Track 1"));

        QCOMPARE(playerctl({"play"}), QString());
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);
        QCOMPARE(playerctl({"status"}), QStringLiteral("Playing"));
        QTRY_VERIFY(announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")));

        QCOMPARE(playerctl({"next"}), QString());
        QTRY_VERIFY_WITH_TIMEOUT(hearing(500), DeadlineMs);
        QTRY_VERIFY(announced(QStringLiteral("Metadata"), 2));
        QCOMPARE(playerctl({"metadata", "--format",
                     "{{xesam:trackNumber}}|{{xesam:title}}|{{mpris:length}}|{{mpris:trackid}}"}),
            QStringLiteral("2|Track 2|6000000|'/org/mpris/MediaPlayer2/spindeck/track/2'"));
        const double position = playerctl({"position"}).toDouble();
        QVERIFY2(position > 0 && position < 6, qPrintable(QString::number(position)));

        QCOMPARE(playerctl({"pause"}), QString());
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), DeadlineMs);
        QTRY_COMPARE(playerctl({"status"}), QStringLiteral("Paused"));
        QCOMPARE(playerctl({"pause"}), QString()); // pause pauses; it never resumes
        QTest::qWait(3 * WindowMs);
        QVERIFY(hearingSilence());
        QCOMPARE(playerctl({"play-pause"}), QString());
        QTRY_VERIFY_WITH_TIMEOUT(hearing(500), DeadlineMs);

        QCOMPARE(playerctl({"stop"}), QString());
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), DeadlineMs);
        QTRY_VERIFY(announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")));
        QCOMPARE(playerctl({"play"}), QString()); // stop rewound the disc
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);
    }

    void keysPlay()
    {
        // Without a window manager nothing focuses the window: focus it, as a click would.
        QVERIFY(xdotool({QStringLiteral("windowfocus"), playerWindow()}));
        const auto key = [](const char *name) {
            return xdotool({QStringLiteral("key"), QString::fromLatin1(name)});
        };
        QVERIFY(key("x"));
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);
        QVERIFY(key("b"));
        QTRY_VERIFY_WITH_TIMEOUT(hearing(500), DeadlineMs);
        QVERIFY(key("c"));
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), DeadlineMs);
        QVERIFY(key("c"));
        QTRY_VERIFY_WITH_TIMEOUT(hearing(500), DeadlineMs);
        QVERIFY(key("z")); // more than a second in: back to the start of the track
        QTRY_VERIFY_WITH_TIMEOUT(hearing(500), DeadlineMs);
        QVERIFY(key("v"));
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), DeadlineMs);
        QCOMPARE(playerctl({"status"}), QStringLiteral("Stopped"));
    }

    void secondStartHandsOverItsDisc()
    {
        QCOMPARE(playerctl({"play"}), QString());
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);

        // Not an address the player takes: the second start says so and changes nothing.
        QCOMPARE(
            runSecondStart({QStringLiteral("http://example.org/disc.cue")}, QDir::tempPath()), 2);
        // Without a disc: the running player only comes to the front.
        QCOMPARE(runSecondStart({}, QDir::tempPath()), 0);
        QTest::qWait(3 * WindowMs);
        QVERIFY(hearing(400));
        QCOMPARE(visibleWindows(QStringLiteral("Velmora cd-player"), "372x88").size(), 1);

        // A file:// address, as the desktop gives it, of an image in a folder with a space.
        const QString address = QStringLiteral("file://")
            + QString::fromLatin1(QFile::encodeName(m_shortDisc).toPercentEncoding("/"));
        QVERIFY(address.contains(QLatin1String("other%20disc")));
        QCOMPARE(runSecondStart({address}, QDir::tempPath()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), DeadlineMs); // the new disc waits, stopped
        QTRY_COMPARE(playerctl({"metadata", "mpris:length"}), QStringLiteral("2000000"));
        QCOMPARE(visibleWindows(QStringLiteral("Velmora cd-player"), "372x88").size(), 1);

        m_announced.clear();
        QCOMPARE(playerctl({"play"}), QString());
        QTRY_VERIFY_WITH_TIMEOUT(hearing(630), DeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(hearing(800), DeadlineMs);
        // The disc ends by itself: heard, and announced.
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), DeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            announced(QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")), DeadlineMs);
        QVERIFY(announced(QStringLiteral("Metadata"), 2));
        QCOMPARE(playerctl({"status"}), QStringLiteral("Stopped"));
    }

    void discTitlesReachTheDesktop()
    {
        // A relative name, from another folder than the player's: it must arrive whole.
        QCOMPARE(
            runSecondStart({QStringLiteral("titled.cue")}, QStringLiteral(SPINDECK_DISC_DIR)), 0);
        const QStringList format {"metadata", "--format",
            "{{xesam:trackNumber}}|{{xesam:title}}|{{xesam:album}}|{{xesam:artist}}"};
        QTRY_COMPARE(playerctl(format), QStringLiteral("1|Dawn|Morning Tones|The Sine Waves"));
        QCOMPARE(playerctl({"next"}), QString());
        QTRY_COMPARE(playerctl(format), QStringLiteral("2|Café|Morning Tones|Guest"));
        QCOMPARE(playerctl({"next"}), QString());
        QTRY_COMPARE(playerctl(format), QStringLiteral("3|Track 3|Morning Tones|The Sine Waves"));
    }

    void commandsWithoutAReplyAct_data()
    {
        QTest::addColumn<QStringList>("how");
        QTest::newRow("as dbus-send sends them: signals") << QStringList();
        QTest::newRow("method calls nobody waits on") << QStringList {"--type=method_call"};
    }

    void commandsWithoutAReplyAct()
    {
        QFETCH(QStringList, how);
        const auto send = [&](const QString &member) {
            return QProcess::execute(QStringLiteral("dbus-send"),
                QStringList {QStringLiteral("--session"), QStringLiteral("--dest=") + Service} + how
                    + QStringList {ObjectPath, member});
        };
        QCOMPARE(send(QStringLiteral("org.mpris.MediaPlayer2.Player.Play")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);
        QCOMPARE(send(QStringLiteral("org.mpris.MediaPlayer2.Quit")), 0);
        QVERIFY(m_player.waitForFinished(DeadlineMs));
        QCOMPARE(m_player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_player.exitCode(), 0);
    }

    void burstOfNextKeepsTheWindowAnswering()
    {
        QCOMPARE(playerctl({"play"}), QString());
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The window's answers are measured from a connection of their own, so they are not
        // queued behind the burst on the way.
        const QString probeName = QStringLiteral("probe");
        QDBusConnection probe
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, probeName);
        const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(probeName); });
        QVERIFY(probe.isConnected());
        const QDBusMessage next = playerCall(QStringLiteral("Next"));
        for (int i = 0; i < 10'000; ++i)
            QVERIFY(bus.send(next));
        // Calls from one sender arrive in order: this one is answered once the burst is taken.
        const QDBusPendingCall taken = bus.asyncCall(statusCall(), 60'000);

        QElapsedTimer clock;
        clock.start();
        QList<qint64> trips; // while the burst comes in, and while the clicks it merged into run
        for (int after = 0; after < 9; after += taken.isFinished() ? 1 : 0) {
            QElapsedTimer trip;
            trip.start();
            QCOMPARE(probe.call(statusCall()).type(), QDBusMessage::ReplyMessage);
            trips += trip.elapsed();
            QTest::qWait(20);
            QVERIFY(clock.elapsed() < 60'000);
        }
        QVERIFY(!taken.isError());
        std::sort(trips.begin(), trips.end());
        const QString shown = QStringLiteral("round trips (ms): %1").arg(QDebug::toString(trips));
        qInfo("%s", qPrintable(shown));
        QVERIFY2(trips.at(trips.size() / 2) < 100, qPrintable(shown));
        // And the burst did what it asked: on to the last track, which plays.
        QTRY_VERIFY_WITH_TIMEOUT(hearing(800), DeadlineMs);
        QCOMPARE(playerctl({"metadata", "xesam:trackNumber"}), QStringLiteral("4"));
    }

    void failingOpenUriBurstLeavesOneBox()
    {
        // No such drive, each of them; the names carry markup, as a hostile caller's would.
        QDBusConnection bus = QDBusConnection::sessionBus();
        for (int i = 0; i < 150; ++i) {
            QVERIFY(bus.send(playerCall(QStringLiteral("OpenUri"),
                {QStringLiteral("/dev/no-drive-%1<b>x</b><img src=\"/dev/zero\">").arg(i)})));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(ErrorBoxTitle).isEmpty(), DeadlineMs);
        QTest::qWait(1000); // the other 149 fail meanwhile
        QCOMPARE(visibleWindows(ErrorBoxTitle).size(), 1);
        QCOMPARE(bus.call(statusCall()).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(m_player.state(), QProcess::Running);

        QVERIFY(closeErrorBox());
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(ErrorBoxTitle).isEmpty(), DeadlineMs);
        // The disc it had stays in.
        QCOMPARE(playerctl({"play"}), QString());
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);
    }

    void overLongNamesRefused()
    {
        const QString name = QStringLiteral("/") + QString(5000, u'a') + QStringLiteral(".cue");
        // Handed over on the bus: the caller is told why, and so is the user.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            playerCall(QStringLiteral("OpenUri"), {QStringLiteral("file://") + name}));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QVERIFY2(reply.errorMessage().startsWith(QLatin1String("The name is too long (5005 bytes")),
            qPrintable(reply.errorMessage().left(200)));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(ErrorBoxTitle).isEmpty(), DeadlineMs);
        QVERIFY(closeErrorBox());
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(ErrorBoxTitle).isEmpty(), DeadlineMs);
        QCOMPARE(m_player.state(), QProcess::Running);

        // On the command line: that start refuses it in its own box, and hands nothing over.
        QProcess start;
        start.setProcessChannelMode(QProcess::ForwardedChannels);
        start.start(Program, {name});
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindow(ErrorBoxTitle).isEmpty(), StartMs);
        QVERIFY(closeErrorBox());
        QVERIFY(start.waitForFinished(DeadlineMs));
        QCOMPARE(start.exitCode(), 2);
        QCOMPARE(playerctl({"metadata", "mpris:length"}), QStringLiteral("6000000"));
    }

    void quitClosesThePlayer()
    {
        QCOMPARE(playerctl({"play"}), QString());
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);
        const QDBusMessage reply
            = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(Service, ObjectPath,
                QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY(m_player.waitForFinished(DeadlineMs));
        QCOMPARE(m_player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_player.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), DeadlineMs);
    }
};

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
