// SPDX-License-Identifier: GPL-3.0-or-later
// The sound server dies while the player plays a disc, and later comes back. The player must not
// hang or crash, the disc plays on silently with the display following it, and sound returns by
// itself once the server is back. Runs under privatepulse.sh, whose server is this test's alone;
// SOAK_CYCLES=n kills and restarts it n times.

#include "programfolder.h"
#include "sinkrecorder.h"
#include "soundcheck.h"
#include "tmediaplayer.h"
#include "tmsf.h"
#include "unit1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QString LongDisc = QStringLiteral(SOAK_DISC_DIR "/long.cue");
const QList<double> Tones = {400, 500};
constexpr int WindowMs = 250;
// Generous: a reconnecting client may wait a few seconds before it tries again.
constexpr int SoundBackDeadlineMs = 20000;

bool isTone(const SoundVerdict &verdict)
{
    return verdict.kind == SoundVerdict::Tone;
}
} // namespace

class TestSoundServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void serverDiesWhilePlayingAndComesBack();
    void playWithoutServerThenServerArrives();

private:
    void server(const char *command);
    /// Waits until the disc has moved on by `seconds` while `form` keeps showing it, and returns
    /// the longest time one of the window's handlers took meanwhile.
    qint64 playsOnSilently(TForm1 &form, int seconds);

    std::unique_ptr<ProgramFolder> m_folder;
};

void TestSoundServer::initTestCase()
{
    if (!qEnvironmentVariableIsSet("SOAK_PULSE_SCRIPT"))
        QSKIP("runs under tests/soak/privatepulse.sh, which gives it a sound server to kill");
    QVERIFY2(QFile::exists(LongDisc), "the build makes the soak discs");
    QVERIFY(SinkRecorder::sinkAvailable());
    m_folder = std::make_unique<ProgramFolder>();
    QVERIFY(m_folder->isValid());
}

void TestSoundServer::cleanupTestCase()
{
    m_folder.reset();
}

void TestSoundServer::server(const char *command)
{
    QProcess script;
    script.start(qEnvironmentVariable("SOAK_PULSE_SCRIPT"), {QLatin1String(command)});
    QVERIFY(script.waitForFinished(60000));
    QVERIFY2(script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0,
        script.readAllStandardError().constData());
}

qint64 TestSoundServer::playsOnSilently(TForm1 &form, int seconds)
{
    const int from = form.MediaPlayer1->positionFrame();
    QElapsedTimer clock;
    qint64 longest = 0;
    QString shown = form.Label1->text();
    int changes = 0;
    QElapsedTimer deadline;
    deadline.start();
    while (form.MediaPlayer1->positionFrame() < from + seconds * FramesPerSecond
        && deadline.elapsed() < seconds * 1000 + 10000) {
        clock.start();
        form.Timer1Timer();
        longest = std::max(longest, clock.nsecsElapsed());
        if (form.Label1->text() != shown) {
            shown = form.Label1->text();
            ++changes;
        }
        QTest::qWait(20);
    }
    [&] {
        QVERIFY2(form.MediaPlayer1->positionFrame() >= from + seconds * FramesPerSecond,
            "the disc stopped moving without its sound server");
        QCOMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
        QVERIFY2(changes >= seconds - 1, "the display stopped following the disc");
        QVERIFY(form.Label1->text().startsWith(QLatin1String("Track: ")));
    }();
    return longest;
}

void TestSoundServer::serverDiesWhilePlayingAndComesBack()
{
    const int cycles = std::max(1, qEnvironmentVariableIntValue("SOAK_CYCLES"));
    TForm1 form(LongDisc);
    form.show();
    auto recorder = std::make_unique<SinkRecorder>();
    QVERIFY(recorder->start());
    form.Image6Click();
    QTRY_VERIFY_WITH_TIMEOUT(isTone(judgeSound(recorder->last(WindowMs), Tones)), 5000);

    qint64 longestCall = 0, longestReturn = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        // Keep well inside the disc, so that it is still playing when the server returns.
        if (form.MediaPlayer1->positionFrame() > 80 * FramesPerSecond) {
            form.Image7Click();
            form.Image6Click();
        }
        recorder.reset();
        server("kill");
        if (QTest::currentTestFailed())
            return;
        longestCall = std::max(longestCall, playsOnSilently(form, 2));
        if (QTest::currentTestFailed())
            return;
        // Pausing and resuming without a server neither blocks nor loses the place.
        QElapsedTimer clock;
        clock.start();
        form.Image5Click();
        QCOMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpPaused);
        const int frozen = form.MediaPlayer1->positionFrame();
        form.Image5Click();
        longestCall = std::max(longestCall, clock.nsecsElapsed());
        QCOMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
        QVERIFY(form.MediaPlayer1->positionFrame() >= frozen);

        server("start");
        if (QTest::currentTestFailed())
            return;
        recorder = std::make_unique<SinkRecorder>();
        QVERIFY(recorder->start());
        clock.start();
        // No click: the sound comes back by itself.
        QTRY_VERIFY_WITH_TIMEOUT(
            isTone(judgeSound(recorder->last(WindowMs), Tones)), SoundBackDeadlineMs);
        longestReturn = std::max(longestReturn, clock.elapsed());
        QCOMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
    }
    qInfo("sound server killed and restarted %d times while playing; longest handler call "
          "without it %.1f ms; sound back at most %lld ms after the server",
        cycles, double(longestCall) / 1e6, longestReturn);
    form.Image7Click();
}

void TestSoundServer::playWithoutServerThenServerArrives()
{
    TForm1 form(LongDisc);
    form.show();
    server("kill");
    if (QTest::currentTestFailed())
        return;
    form.Image6Click();
    QCOMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
    playsOnSilently(form, 2);
    if (QTest::currentTestFailed())
        return;
    server("start");
    if (QTest::currentTestFailed())
        return;
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    // The output looks for the server again while it plays silently: the sound comes back by
    // itself, where the display says the disc is.
    QTRY_VERIFY_WITH_TIMEOUT(
        isTone(judgeSound(recorder.last(WindowMs), Tones)), SoundBackDeadlineMs);
    const int track = tmsfTrack(form.MediaPlayer1->position());
    QCOMPARE(judgeSound(recorder.last(WindowMs), Tones).frequency, Tones.at(track - 1));
    form.Image7Click();
}

QTEST_MAIN(TestSoundServer)
#include "tst_soundserver.moc"
