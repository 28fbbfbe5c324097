// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under an X server, clicked like a user clicks it, heard at the sound sink.

#include "sinkrecorder.h"
#include "soundcheck.h"
#include "xwindows.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Starts the real program afresh in each test, drives it with xdotool and judges it by its sound,
// its windows and its exit code. Button rectangles become screen positions in click(), and the
// hearing checks read the newest stretch of the shared recorder. The program reacts in its own
// time, so a step is followed by a polled check before the next one is sent. A scope guard ends
// the process however the test leaves.
const QString Program = QStringLiteral(SPINDECK_PROGRAM);
const QString ProgramFolder = QStringLiteral(SPINDECK_PROGRAM_FOLDER);
const QString Disc = QStringLiteral(SPINDECK_DISC_DIR "/tones.cue");
const QList<double> Tones = {400, 500, 630, 800};
// Length of the newest sound that is judged at once. Just after a change it still holds older
// sound, so the checks that follow a click poll up to DeadlineMs.
constexpr int WindowMs = 250;
constexpr int DeadlineMs = 5000;

// A key's rectangle in pixels, measured from the player window's top left corner.
struct Button
{
    const char *name;
    int x, y, width, height;
};
constexpr Button Play {"play", 40, 64, 27, 25};
constexpr Button Pause {"pause", 64, 64, 25, 23};
constexpr Button Stop {"stop", 88, 64, 29, 23};
constexpr Button Forward {"forward", 112, 64, 33, 23};
constexpr Button Power {"power", 336, 8, 30, 19};

bool playerWindowMapped()
{
    return !playerWindow().isEmpty();
}
} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Started only by clickThroughADisc; the other tests judge windows and exit codes, so they
    // need no sound.
    SinkRecorder m_recorder;

    bool hearing(double frequency) const
    {
        const SoundVerdict verdict = judgeSound(m_recorder.last(WindowMs), Tones);
        // The match is exact, so the caller passes a value out of Tones, such as 400.
        return verdict.kind == SoundVerdict::Tone && verdict.frequency == frequency;
    }
    bool hearingSilence() const
    {
        return judgeSound(m_recorder.last(WindowMs), Tones).kind == SoundVerdict::Silence;
    }
    static bool click(const Button &button)
    {
        // Aims at the middle because neighbouring rectangles overlap: play covers 40 to 66 and
        // pause begins at 64. Play's middle is 40 + 27 / 2 = 53, which lies in play alone.
        const int x = WindowLeft + button.x + button.width / 2;
        const int y = WindowTop + button.y + button.height / 2;
        return xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
            QStringLiteral("click"), QStringLiteral("1")});
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_TEST_SERVICE(testDisplayAvailable(), QStringLiteral("an X server (DISPLAY)"));
        REQUIRE_TEST_SINK();
        QVERIFY(QFile::exists(Program));
        QVERIFY(QFile::exists(Disc));
    }

    void clickThroughADisc()
    {
        // A program folder of its own, with the skin the build lays out.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QFile::copy(ProgramFolder + QStringLiteral("/main.bmp"),
            folder.filePath(QStringLiteral("main.bmp"))));
        QVERIFY(m_recorder.start());

        // Declared after the folder, so the process is gone before its working directory is
        // removed.
        QProcess player;
        player.setWorkingDirectory(folder.path());
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(Program, {Disc});
        QVERIFY(player.waitForStarted());
        // A failed QVERIFY returns from the test at once; the guard then still ends the player, so
        // it cannot linger into the next test.
        const auto end = qScopeGuard([&player] {
            player.kill();
            player.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(playerWindowMapped(), 10000);
        // Checked once, without polling: a disc given at the start must not play by itself.
        QVERIFY(hearingSilence());

        QVERIFY(click(Play));
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);
        QVERIFY(click(Forward));
        QTRY_VERIFY_WITH_TIMEOUT(hearing(500), DeadlineMs);
        QVERIFY(click(Pause));
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), DeadlineMs);
        // The second click on pause resumes, and 500 Hz shows that it does so in track 2 rather
        // than from the beginning.
        QVERIFY(click(Pause));
        QTRY_VERIFY_WITH_TIMEOUT(hearing(500), DeadlineMs);
        QVERIFY(click(Stop));
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), DeadlineMs);
        QVERIFY(click(Play)); // stop rewound the disc: it starts over from track 1
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), DeadlineMs);

        QVERIFY(click(Power));
        QVERIFY(player.waitForFinished(DeadlineMs));
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        // Polled because the newest 250 ms can still hold the tone from before the exit.
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), DeadlineMs);
    }

    void dragTheFace()
    {
        // Without a window manager the window system cannot move it: the window follows the
        // pointer itself, by as far as the pointer went.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QFile::copy(ProgramFolder + QStringLiteral("/main.bmp"),
            folder.filePath(QStringLiteral("main.bmp"))));
        QProcess player;
        player.setWorkingDirectory(folder.path());
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(Program, {Disc});
        QVERIFY(player.waitForStarted());
        const auto end = qScopeGuard([&player] {
            player.kill();
            player.waitForFinished();
        });
        QString window;
        // The assignment inside the condition keeps the window's id from the successful try, for
        // the geometry query below.
        QTRY_VERIFY_WITH_TIMEOUT(!(window = playerWindow()).isEmpty(), 10000);
        const auto at = [](int x, int y) {
            return QStringList {QString::number(x), QString::number(y)};
        };
        // The grille between the eject and volume keys is face, not key.
        const int x = WindowLeft + 250;
        const int y = WindowTop + 75;
        QVERIFY(xdotool(QStringList {QStringLiteral("mousemove")} + at(x, y)
            + QStringList {QStringLiteral("mousedown"), QStringLiteral("1")}));
        // The button stays down over five moves of 20 and 10 pixels. The last one ends at 20 * 5 =
        // 100 right and 10 * 5 = 50 down, the shift expected below.
        for (int step = 1; step <= 5; ++step)
            QVERIFY(xdotool(
                QStringList {QStringLiteral("mousemove")} + at(x + 20 * step, y + 10 * step)));
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QByteArray geometry;
        // Each try asks for the geometry anew, since the window may still be catching up with the
        // pointer.
        QTRY_VERIFY_WITH_TIMEOUT(xdotool({QStringLiteral("getwindowgeometry"), window}, &geometry)
                && geometry.contains(QByteArray("Position: ") + QByteArray::number(WindowLeft + 100)
                    + ',' + QByteArray::number(WindowTop + 50)),
            DeadlineMs);
    }

    void aDriveThatCannotBeOpenedEndsTheProgram()
    {
        QProcess player;
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(Program, {QStringLiteral("/dev/no-such-cd-drive")});
        QVERIFY(player.waitForStarted());
        const auto end = qScopeGuard([&player] {
            player.kill();
            player.waitForFinished();
        });
        // One error box, titled with the program's name; the player window never shows.
        QString box;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(box = visibleWindow(QStringLiteral("spindeck"))).isEmpty(), 10000);
        // Checked while the box is still open, and again after the exit, so neither moment may
        // show the player window.
        QVERIFY(!playerWindowMapped());
        // Without a window manager nothing gives the box the focus: give it, then press Enter.
        QVERIFY(xdotool({QStringLiteral("windowfocus"), box}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        // The exit status and code mean something only once the process has finished. Code 1 tells
        // this failed start from the 0 of a normal power off.
        QVERIFY(player.waitForFinished(DeadlineMs));
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 1);
        QVERIFY(!playerWindowMapped());
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
