// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a CD drive: `spindeck /dev/sr0` started by this test, which owns the
// emulated drive (umockdev; the child inherits the preload and the testbed), clicked under the
// test X server and heard at the test sink. Its lookup asks a stand-in for AccurateRip on
// 127.0.0.1, which serves the entry of the disc's own pressing while the drive holds another.

#include "accurateripdiscid.h"
#include "dbaranswer.h"
#include "emulateddrive.h"
#include "mprisclient.h"
#include "pressingchecksums.h"
#include "sinkrecorder.h"
#include "soundcheck.h"
#include "stubserver.h"
#include "testservices.h"
#include "xwindows.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString Program = QStringLiteral(SPINDECK_PROGRAM);
const QString ProgramFolder = QStringLiteral(SPINDECK_PROGRAM_FOLDER);
const QString Chords = QStringLiteral(SPINDECK_DISC_DIR "/chords.cue");
constexpr int DeadlineMs = 5000;
constexpr int BytesPerSample = 4;
constexpr int ScratchFirst = 300;
constexpr int ScratchLast = 309;

struct Button
{
    int x, y, width, height;
};
constexpr Button Play {40, 64, 27, 25};
constexpr Button Eject {160, 64, 25, 23};
constexpr Button Power {336, 8, 30, 19};

/// The table of contents a drive reads from `disc`.
Toc tocOf(const EmulatedDisc &disc)
{
    Toc toc;
    for (const EmulatedDisc::Track &track : disc.tracks())
        toc.tracks.append(
            {track.number, track.start, track.audio, track.preEmphasis, track.session});
    toc.leadOut = disc.leadOut();
    return toc;
}

/// The disc's AccurateRip entry as its own pressing was submitted: one response, confidence 3.
QByteArray pressingAnswer(const EmulatedDisc &disc)
{
    AccurateRipResponse response;
    for (const quint32 checksum : pressingChecksums(disc))
        response.tracks.append({3, checksum, 0});
    return dbarAnswer(accurateRipDiscId(tocOf(disc)), {response});
}

/// The lines "track N: ..." among what the program logged.
QStringList trackLines(const QByteArray &log)
{
    QStringList lines;
    for (const QByteArray &line : log.split('\n')) {
        const qsizetype at = line.indexOf("track ");
        if (at >= 0 && line.indexOf(": AccurateRip", at) > at)
            lines.append(QString::fromUtf8(line.mid(at)));
    }
    return lines;
}

bool click(const Button &button)
{
    const int x = WindowLeft + button.x + button.width / 2;
    const int y = WindowTop + button.y + button.height / 2;
    return xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
        QStringLiteral("click"), QStringLiteral("1")});
}

/// Gives `folder` the face's picture, which the program reads from the folder it starts in.
bool makeProgramFolder(const QTemporaryDir &folder)
{
    return folder.isValid()
        && QFile::copy(ProgramFolder + QStringLiteral("/main.bmp"),
            folder.filePath(QStringLiteral("main.bmp")));
}

/// Starts the program in `folder` on `drive`, its output passed on to the test's.
bool startPlayer(QProcess &player, const QTemporaryDir &folder, const QString &drive)
{
    player.setWorkingDirectory(folder.path());
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(Program, {drive});
    return player.waitForStarted();
}
} // namespace

class TestRealDrive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        if (!EmulatedDrive::available(&why))
            QFAIL(qPrintable(why));
        // Skipped as ctest sees a skip, not passed, where there is no X server.
        REQUIRE_TEST_SERVICE(testDisplayAvailable(), QStringLiteral("an X server (DISPLAY)"));
        REQUIRE_TEST_SINK();
        QVERIFY(QFile::exists(Program));
    }

    void playsTheDiscEjectsAndSeesItPutBack()
    {
        EmulatedDrive drive;
        QVERIFY(drive.insert(Chords));
        drive.failReads(ScratchFirst, ScratchLast);
        QTemporaryDir folder;
        QVERIFY(makeProgramFolder(folder));
        SinkRecorder recorder;
        QVERIFY(recorder.start());

        QProcess player;
        QVERIFY(startPlayer(player, folder, drive.devicePath()));
        const auto end = qScopeGuard([&player] {
            player.kill();
            player.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!playerWindow().isEmpty(), 10000);

        const qsizetype mark = recorder.size();
        QVERIFY(click(Play));
        QTRY_VERIFY_WITH_TIMEOUT(drive.firstReadMs() >= 0, DeadlineMs);
        // The whole disc (6 s) and then silence.
        const EmulatedDisc disc = drive.disc();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.size() - mark > (qsizetype(disc.leadOut()) * BytesPerFrame
                                     + qsizetype(SampleRate) * BytesPerSample)
                && judgeSound(recorder.last(250), {}).kind == SoundVerdict::Silence,
            30000);

        // Speed: asked before anything was read, never above 8x.
        const QList<EmulatedDrive::Command> asked
            = drive.commands("CDROM_SELECT_SPEED") + drive.commands("SET CD SPEED");
        QVERIFY(!asked.isEmpty() && asked.constFirst().ms <= drive.firstReadMs());
        for (int speed : drive.speedsAsked())
            QVERIFY2(speed >= 1 && speed <= 8, qPrintable(QString::number(speed)));

        // Every frame as on the disc, but the scratch, which is digital silence. PipeWire's null
        // sink resamples what it records: there the sound is judged by the device's tests.
        if (qgetenv("SERVICES_SOUND_SERVER") != "pipewire") {
            QByteArray want = disc.frames(0, disc.leadOut());
            const qsizetype scratchBytes
                = qsizetype(ScratchLast - ScratchFirst + 1) * BytesPerFrame;
            want.replace(qsizetype(ScratchFirst) * BytesPerFrame, scratchBytes,
                QByteArray(scratchBytes, '\0'));
            const QByteArray heard = recorder.since(mark);
            qsizetype start = 0;
            while (start + BytesPerSample <= heard.size()
                && heard.mid(start, BytesPerSample) == QByteArray(BytesPerSample, '\0'))
                start += BytesPerSample;
            QVERIFY(start + 1024 <= heard.size());
            const qsizetype onDisc = want.indexOf(QByteArrayView(heard).sliced(start, 1024));
            QVERIFY2(onDisc >= 0, "the recording holds sound that is not on the disc");
            QVERIFY(onDisc / BytesPerSample <= SampleRate / 50);
            const qsizetype length = want.size() - onDisc;
            QVERIFY(heard.size() - start >= length);
            // The silence fades out and in inside the scratch's first and last frames.
            for (const int frame : {ScratchFirst, ScratchLast}) {
                const qsizetype at = qsizetype(frame) * BytesPerFrame;
                const QByteArray got = heard.mid(start - onDisc + at, BytesPerFrame);
                if (fadedSilence(got))
                    want.replace(at, BytesPerFrame, got);
            }
            qsizetype differs = 0;
            while (differs < length && heard.at(start + differs) == want.at(onDisc + differs))
                ++differs;
            QVERIFY2(differs == length,
                qPrintable(QStringLiteral("the sound differs from the disc at frame %1")
                               .arg((onDisc + differs) / BytesPerFrame)));
        }

        // Eject opens the tray; the disc put back is read again within about a second.
        // From before the click: udev tells of the open tray at once, and the watch may look
        // before this thread sees the tray open.
        const qint64 ejected = EmulatedDrive::now();
        QVERIFY(click(Eject));
        QTRY_VERIFY_WITH_TIMEOUT(drive.trayOpen(), DeadlineMs);
        QCOMPARE(drive.ejects(), 1);
        // Put back once the watch has looked with the tray open: its look ends with the table
        // asked for, in vain. (The same disc out and in between two looks is no change.)
        QTRY_VERIFY_WITH_TIMEOUT(!drive.commands("CDROMREADTOCHDR", ejected).isEmpty(), DeadlineMs);
        const qint64 back = EmulatedDrive::now();
        drive.putBack();
        QTRY_VERIFY_WITH_TIMEOUT(!drive.commands("CDROMREADTOCHDR", back).isEmpty(), 1500);
        qInfo("disc put back read after %lld ms",
            drive.commands("CDROMREADTOCHDR", back).constFirst().ms - back);

        QVERIFY(click(Power));
        QVERIFY(player.waitForFinished(DeadlineMs));
        QCOMPARE(player.exitCode(), 0);
    }

    void quitNeverWaitsOnTheDrive_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the power key") << QStringLiteral("power");
        QTest::newRow("the desktop's Quit") << QStringLiteral("mpris");
        QTest::newRow("SIGTERM") << QStringLiteral("sigterm");
    }

    // Every read fails, after 8 s, as a drive that retries inside does on a badly damaged disc.
    // Asked to quit inside such a read, the player is gone before the drive answers, and a player
    // started next gets its window rather than a busy player's silence.
    void quitNeverWaitsOnTheDrive()
    {
        QFETCH(QString, how);
        QVERIFY2(!playerOnTheBus(), "another player runs on the test bus");
        constexpr int FailureMs = 8000;
        // Far less than the rest of the read, which a quit that waited on the drive would take.
        constexpr int GoneMs = 3000;
        EmulatedDrive drive;
        QVERIFY(drive.insert(Chords));
        drive.failReads(0, drive.disc().leadOut() - 1);
        drive.setFailureLatency(FailureMs);
        QTemporaryDir folder;
        QVERIFY(makeProgramFolder(folder));

        QProcess player;
        QVERIFY(startPlayer(player, folder, drive.devicePath()));
        const auto end = qScopeGuard([&player] {
            player.kill();
            player.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!playerWindow().isEmpty() && playerOnTheBus(), 10000);
        QVERIFY(click(Play));
        QTRY_VERIFY_WITH_TIMEOUT(drive.firstReadMs() >= 0, DeadlineMs);
        const qint64 answered = drive.firstReadMs() + FailureMs;

        if (how == QLatin1String("power")) {
            QVERIFY(click(Power));
        } else if (how == QLatin1String("mpris")) {
            const QDBusMessage reply = QDBusConnection::sessionBus().call(
                QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.spindeck"),
                    QStringLiteral("/org/mpris/MediaPlayer2"),
                    QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")));
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        } else {
            player.terminate();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!playerOnTheBus(), GoneMs);
        QProcess next;
        QVERIFY(startPlayer(next, folder, drive.devicePath()));
        const auto endNext = qScopeGuard([&next] {
            next.kill();
            next.waitForFinished();
        });

        QTRY_COMPARE_WITH_TIMEOUT(player.state(), QProcess::NotRunning, GoneMs);
        QVERIFY2(EmulatedDrive::now() < answered, "the player waited for the drive's answer");
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!playerWindow().isEmpty() && playerOnTheBus(), 10000);
        QCOMPARE(next.state(), QProcess::Running);
    }

    void eachTrackPlayedWholeIsChecked_data()
    {
        QTest::addColumn<QByteArray>("settings"); // %1: the stand-in's address
        QTest::addColumn<int>("status"); // of the stand-in's answer
        QTest::addColumn<bool>("foreign"); // the answer is another disc's
        QTest::addColumn<QStringList>("expected"); // track 1's and track 2's lines
        const QByteArray on = "[lookup]\nserver=%1\ncoverart=\naccuraterip=%1\n";
        // Track 2's scratch is silence in place of its frames: that track is never verified,
        // whatever AccurateRip knows, and says so at once.
        const QString concealed
            = QStringLiteral("AccurateRip: not verified, 5880 samples concealed");
        QTest::newRow("a later pressing, track 2 scratched")
            << on << 200 << false
            << QStringList {
                   QStringLiteral("AccurateRip: verified, confidence 3, offset +667"), concealed};
        QTest::newRow("a disc AccurateRip does not know")
            << on << 404 << false
            << QStringList {QStringLiteral("AccurateRip: disc not in AccurateRip"), concealed};
        // Claims nothing of AccurateRip: no entry came, so only the scratch is told.
        QTest::newRow("another disc's answer")
            << on << 200 << true << QStringList {QString(), concealed};
        QTest::newRow("the lookup off")
            << QByteArray("[lookup]\nenabled=false\nserver=%1\naccuraterip=%1\n") << 200 << false
            << QStringList {};
    }

    // The drive holds a pressing whose audio lies 667 samples later than the one AccurateRip
    // knows, with a scratch in track 2. Played through, each track is checked as it plays: the
    // log, and then the desktop's media controls, say what AccurateRip says of it.
    void eachTrackPlayedWholeIsChecked()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, status);
        QFETCH(bool, foreign);
        QFETCH(QStringList, expected);
        REQUIRE_TEST_SERVICE(
            playerctl({QStringLiteral("--version")}).size() > 0, QStringLiteral("playerctl"));
        QVERIFY2(!playerOnTheBus(), "another player runs on the test bus");
        const EmulatedDisc pressing = EmulatedDisc::fromCueSheet(Chords);
        QVERIFY(!pressing.isNull());
        EmulatedDrive drive;
        QVERIFY(drive.insert(pressing.shiftedBy(667)));
        drive.failReads(ScratchFirst, ScratchLast);

        StubServer stub;
        const QString entryPath
            = accurateRipUrl(stub.url(), accurateRipDiscId(tocOf(pressing))).path();
        Toc other = tocOf(pressing);
        other.leadOut += 75;
        const QByteArray answer = foreign
            ? dbarAnswer(accurateRipDiscId(other), {{{{3, 1, 0}, {3, 2, 0}}}})
            : pressingAnswer(pressing);
        stub.answer(entryPath, {{status, status == 200 ? answer : QByteArray()}});

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("config/spindeck")));
        QFile settingsFile(home.filePath(QStringLiteral("config/spindeck/spindeck.conf")));
        QVERIFY(settingsFile.open(QIODevice::WriteOnly));
        settingsFile.write(QString::fromLatin1(settings).arg(stub.url().toString()).toUtf8());
        settingsFile.close();
        QVERIFY(QFile::copy(ProgramFolder + QStringLiteral("/main.bmp"),
            home.filePath(QStringLiteral("main.bmp"))));

        QProcess player;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath("cache"));
        player.setProcessEnvironment(environment);
        player.setWorkingDirectory(home.path());
        player.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray log;
        connect(&player, &QProcess::readyRead, this, [&] { log += player.readAll(); });
        player.start(Program, {drive.devicePath()});
        QVERIFY(player.waitForStarted());
        const auto end = qScopeGuard([&player, &log] {
            player.kill();
            player.waitForFinished();
            if (QTest::currentTestFailed())
                qInfo("the player's log:\n%s", log.constData());
        });
        QTRY_VERIFY_WITH_TIMEOUT(!playerWindow().isEmpty() && playerOnTheBus(), 10000);
        // The entry is asked for as the disc is seen, before it plays.
        if (!settings.contains("enabled=false"))
            QTRY_COMPARE_WITH_TIMEOUT(stub.requestsFor(entryPath), 1, DeadlineMs);

        QVERIFY(click(Play));
        QTRY_VERIFY_WITH_TIMEOUT(drive.firstReadMs() >= 0, DeadlineMs);
        // The whole disc (6 s): the player stops at the end of track 2.
        QTRY_COMPARE_WITH_TIMEOUT(
            playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"), 30000);
        QStringList want;
        for (qsizetype track = 0; track < expected.size(); ++track) {
            if (!expected.at(track).isEmpty())
                want.append(QStringLiteral("track %1: %2").arg(track + 1).arg(expected.at(track)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(trackLines(log), want, DeadlineMs);

        const QStringList comment {QStringLiteral("metadata"), QStringLiteral("--format"),
            QStringLiteral("{{xesam:trackNumber}}|{{xesam:comment}}")};
        QCOMPARE(playerctl(comment), QStringLiteral("2|%1").arg(expected.value(1)));
        // Back to track 1: the first press may land at the start of track 2, as the button's.
        for (int press = 0; press < 2; ++press)
            QCOMPARE(playerctl({QStringLiteral("previous")}), QString());
        QTRY_COMPARE(playerctl(comment), QStringLiteral("1|%1").arg(expected.value(0)));
        // Said once each, and nothing where nothing is known (track 1, playing again now, may be
        // said again later).
        const QStringList logged = trackLines(log);
        QCOMPARE(want.isEmpty() ? logged : logged.mid(0, want.size()), want);
        if (settings.contains("enabled=false"))
            QVERIFY(stub.requests().isEmpty());
        else
            QCOMPARE(stub.requestsFor(entryPath), 1);
    }
};

QTEST_GUILESS_MAIN(TestRealDrive)
#include "tst_realdrive.moc"
