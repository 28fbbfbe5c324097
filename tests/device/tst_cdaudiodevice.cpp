// SPDX-License-Identifier: GPL-3.0-or-later
// The CD audio device through the real stack: disc images read by libcdio, played into the
// test sound server's null sink, and what the sink played recorded and judged.

#include "error.h"
#include "exactsink.h"
#include "framecount.h"
#include "mutesocket.h"
#include "sinkrecorder.h"
#include "soundcheck.h"
#include "tmediaplayer.h"
#include "tmsf.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {
const QString DiscDir = QStringLiteral(SPINDECK_DISC_DIR);
// tones.cue: four tracks of 6 s.
const QList<double> Tones = {400, 500, 630, 800};
// Long enough for a tone to show clearly, short enough to follow a change quickly.
constexpr int WindowMs = 250;
// Time for sound to reach the sink and the recorder after a command.
constexpr int SoundDeadlineMs = 3000;
// A command never waits for the drive or the sound server.
constexpr int ResponsiveMs = 50;
constexpr qint64 SamplesPerCdFrame = SampleRate / FramesPerSecond;

QString disc(const char *name)
{
    return DiscDir + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

class TestCdAudioDevice : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TMediaPlayer> m_player;
    std::unique_ptr<SinkRecorder> m_recorder;

    void openDisc(const char *name)
    {
        m_player = std::make_unique<TMediaPlayer>(disc(name));
        m_player->componentLoaded();
        QVERIFY(m_player->isOpen());
    }

    SoundVerdict heard() const { return judgeSound(m_recorder->last(WindowMs), Tones); }
    bool hearing(double frequency) const
    {
        const SoundVerdict verdict = heard();
        return verdict.kind == SoundVerdict::Tone && verdict.frequency == frequency;
    }
    bool hearingSilence() const { return heard().kind == SoundVerdict::Silence; }
    int track() const { return tmsfTrack(m_player->position()); }
    int secondsIntoTrack() const
    {
        const std::uint32_t at = m_player->position();
        return tmsfMinutes(at) * 60 + tmsfSeconds(at);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(disc("tones.cue")), "the build makes the test discs");
        REQUIRE_TEST_SINK();
    }

    void init()
    {
        m_recorder = std::make_unique<SinkRecorder>();
        QVERIFY(m_recorder->start());
    }

    void cleanup()
    {
        m_player.reset();
        m_recorder.reset();
    }

    void opensAnImageAsADisc()
    {
        openDisc("tones.cue");
        QCOMPARE(m_player->tracks(), 4);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        QCOMPARE(m_player->position(), makeTmsf(1, 0, 0, 0));
        QCOMPARE(m_player->timeFormat(), TMediaPlayer::tfTMSF);
        QVERIFY(!m_player->canEject());
        QCOMPARE(m_player->error(), 0);
    }

    void pregapsBelongToTheTrackBefore()
    {
        // pregaps.cue: 5 s tracks, each after the first led in by 2 s of silence.
        openDisc("pregaps.cue");
        QCOMPARE(m_player->toc().tracks.at(1).start, 7 * FramesPerSecond);
        m_player->next();
        QCOMPARE(m_player->position(), makeTmsf(2, 0, 0, 0));
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(hearing(500), SoundDeadlineMs);
    }

    void playsTheDemoDiscAudibly()
    {
        openDisc("demo.cue");
        QVERIFY(m_player->tracks() >= 3);
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(heard().kind != SoundVerdict::Silence, SoundDeadlineMs);
        const qsizetype mark = m_recorder->size();
        constexpr qsizetype Second = qsizetype(44100) * 4;
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder->size() - mark >= 3 * Second, 10000);
        const QByteArray music = m_recorder->since(mark);
        int audible = 0, windows = 0;
        for (qsizetype at = 0; at + Second / 4 <= music.size(); at += Second / 4, ++windows) {
            if (judgeSound(music.mid(at, Second / 4), {}).kind != SoundVerdict::Silence)
                ++audible;
        }
        QVERIFY2(audible * 4 >= windows * 3, "the demo disc should sound most of the time");
    }

    void preEmphasisedTracksAreHeardDeemphasised()
    {
        // emphasis.cue: 1 kHz and 10 kHz at the same level, track 1 flagged as pre-emphasised.
        openDisc("emphasis.cue");
        QVERIFY(m_player->toc().tracks.at(0).preEmphasis);
        QVERIFY(!m_player->toc().tracks.at(1).preEmphasis);
        // The treble's level against the bass's over the next second heard.
        const auto trebleDb = [this] {
            const qsizetype mark = m_recorder->size();
            if (!QTest::qWaitFor(
                    [&] { return m_recorder->size() - mark >= qsizetype(44100) * 4; }, 5000))
                return qQNaN();
            const QByteArray heard = m_recorder->since(mark);
            return 10 * std::log10(tonePowerShare(heard, 10000) / tonePowerShare(heard, 1000));
        };
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(heard().kind != SoundVerdict::Silence, SoundDeadlineMs);
        const double flagged = trebleDb();
        QCOMPARE(track(), 1);
        m_player->next();
        QTRY_VERIFY_WITH_TIMEOUT(secondsIntoTrack() >= 1 && track() == 2, SoundDeadlineMs);
        const double plain = trebleDb();
        QCOMPARE(track(), 2);
        // The 50/15 us curve takes 7.2 dB more from 10 kHz than from 1 kHz.
        QVERIFY2(std::abs(flagged - -7.2) < 1.0, qPrintable(QString::number(flagged)));
        QVERIFY2(std::abs(plain) < 1.0, qPrintable(QString::number(plain)));
    }

    void everySampleReachesTheSinkUnchanged()
    {
        if (qgetenv("SERVICES_SOUND_SERVER") == "pipewire")
            QSKIP("PipeWire's null sink runs at 48 kHz in floats: its recording is resampled");
        QFile image(disc("chords.bin"));
        QVERIFY(image.open(QIODevice::ReadOnly));
        const QByteArray bin = image.readAll();
        openDisc("chords.cue");
        const qsizetype mark = m_recorder->size();
        m_player->play();
        // Across the change from track 1 to track 2, three seconds in.
        QTRY_VERIFY_WITH_TIMEOUT(secondsIntoTrack() >= 1 && track() == 2, 10000);
        const QByteArray heard = m_recorder->since(mark);

        // Where the disc's sound starts in the recording, and where that is on the disc: a new
        // stream's first few milliseconds can be lost at a null sink.
        qsizetype start = 0;
        while (start + 4 <= heard.size() && heard.mid(start, 4) == QByteArray(4, '\0'))
            start += 4;
        constexpr qsizetype Probe = 1024;
        QVERIFY(start + Probe <= heard.size());
        const qsizetype onDisc = bin.indexOf(QByteArrayView(heard).sliced(start, Probe));
        QVERIFY2(onDisc >= 0, "the recording holds sound that is not on the disc");
        const qsizetype lostFrames = onDisc / 4;
        QVERIFY2(lostFrames <= SampleRate / 50, qPrintable(QString::number(lostFrames)));
        const qsizetype length = std::min(heard.size() - start, bin.size() - onDisc);
        QVERIFY(length >= qsizetype(3) * SampleRate * 4); // past the track change
        QVERIFY(QByteArrayView(heard).sliced(start, length)
            == QByteArrayView(bin).sliced(onDisc, length));
    }

    void playSoundsTrackOneThenNextTrackTwo()
    {
        openDisc("tones.cue");
        m_player->play();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), SoundDeadlineMs);
        QCOMPARE(track(), 1);
        m_player->next();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(hearing(500), SoundDeadlineMs);
        QCOMPARE(track(), 2);
        // The position follows what is heard: it advances in real time.
        QTRY_VERIFY_WITH_TIMEOUT(secondsIntoTrack() >= 1, SoundDeadlineMs);
        QVERIFY(hearing(500));
    }

    void previousDependsOnTheFirstSecond()
    {
        openDisc("tones.cue");
        m_player->next();
        m_player->next();
        QCOMPARE(track(), 3); // seeks only: the disc was not playing
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        m_player->previous(); // within the first second of track 3
        QCOMPARE(m_player->position(), makeTmsf(2, 0, 0, 0));

        m_player->next();
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(hearing(630), SoundDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(secondsIntoTrack() >= 1, SoundDeadlineMs);
        m_player->previous(); // later in track 3: back to its start, still playing
        QCOMPARE(track(), 3);
        QVERIFY(secondsIntoTrack() < 1);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(hearing(630), SoundDeadlineMs);

        m_player->rewind();
        m_player->previous(); // on track 1 it stays on track 1
        QCOMPARE(m_player->position(), makeTmsf(1, 0, 0, 0));
    }

    void pauseTwicePausesThenResumes()
    {
        openDisc("tones.cue");
        m_player->pause(); // on a stopped disc: nothing
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), SoundDeadlineMs);
        m_player->pause();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPaused);
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), SoundDeadlineMs);
        const std::uint32_t frozen = m_player->position();
        QTest::qWait(300);
        QCOMPARE(m_player->position(), frozen);
        m_player->pause();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), SoundDeadlineMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_player->position() != frozen, SoundDeadlineMs);
    }

    void resumeGoesOnAtTheSampleWhereTheSoundStopped()
    {
        if (qgetenv("SERVICES_SOUND_SERVER") == "pipewire")
            QSKIP("PipeWire's null sink runs at 48 kHz in floats: its recording is resampled");
        // The test sink's monitor shows a pause late and a resume late by what the sink mixed
        // ahead and took back (see ExactSink); this one records what a listener hears.
        const ExactSink sink;
        QVERIFY(sink.isLoaded());
        SinkRecorder recorder;
        QVERIFY(recorder.start(ExactSink::name()));
        // The player's stream ends before the sink it plays into.
        const auto closePlayer = qScopeGuard([this] { m_player.reset(); });
        // counted.cue: one track whose frames tell their number, from the disc's first sample.
        openDisc("counted.cue");
        QCOMPARE(m_player->toc().tracks.at(0).start, 0);
        const qsizetype from = recorder.size();
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(m_player->positionFrame() >= FramesPerSecond / 2, SoundDeadlineMs);

        // What a click, a key and the media controls all run.
        m_player->pause();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPaused);
        const qsizetype pausedAt = recorder.size();
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.size() - pausedAt >= qsizetype(SampleRate) * 4 * 3 / 10, SoundDeadlineMs);
        const int pausedFrame = m_player->positionFrame();
        m_player->pause();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        const qsizetype resumedAt = recorder.size();
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.size() - resumedAt >= qsizetype(SampleRate) * 4 * 3 / 10, SoundDeadlineMs);

        const CountedRecording heard = analyseCounted(recorder.since(from));
        QCOMPARE(heard.foreignFrames, 0);
        QCOMPARE(heard.runs.size(), 2);
        const CountedRun &before = heard.runs[0];
        const CountedRun &after = heard.runs[1];
        // Silence while paused: at least the 300 ms waited, less what the sink had mixed ahead.
        const qint64 silentMs = (after.at - before.at - before.frames) * 1000 / SampleRate;
        // Nothing heard twice, nothing lost: the first sample after the pause is the one after
        // the last before it.
        const qint64 offSamples = after.first - before.end();
        // The position shown while paused is the frame the sound stopped in, or the one before:
        // it is taken at the pause, from the clock the server last reported, and then stands
        // still. Where the server stopped reading is known only when it answers the cork, by
        // which time the display must not move back.
        const qint64 positionOffSamples = before.end() - qint64(pausedFrame) * SamplesPerCdFrame;
        qInfo("stopped at sample %lld, went on at %lld (%lld off) after %lld ms; "
              "frame shown %d starts %lld samples before the stop",
            before.end(), after.first, offSamples, silentMs, pausedFrame, positionOffSamples);
        QVERIFY2(silentMs >= 250, qPrintable(QString::number(silentMs)));
        QCOMPARE(offSamples, 0);
        QVERIFY2(positionOffSamples >= 0 && positionOffSamples < 2 * SamplesPerCdFrame,
            qPrintable(QString::number(positionOffSamples)));
    }

    void stopAndRewindLeaveTheDiscAtItsStart()
    {
        openDisc("tones.cue");
        m_player->next();
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(hearing(500), SoundDeadlineMs);
        m_player->stop();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        QCOMPARE(track(), 2); // stop alone keeps the place
        m_player->rewind();
        QCOMPARE(m_player->position(), makeTmsf(1, 0, 0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), SoundDeadlineMs);
    }

    void theEndStopsAndPlayStartsOver()
    {
        openDisc("tones.cue");
        for (int i = 0; i < 4; ++i)
            m_player->next();
        QCOMPARE(track(), 4); // forward on the last track stays on it
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(hearing(800), SoundDeadlineMs);
        m_player->next();
        QCOMPARE(track(), 4);
        QVERIFY(secondsIntoTrack() < 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_player->mode(), TMediaPlayer::mpStopped, 10000);
        QCOMPARE(m_player->position(), makeTmsf(4, 0, 6, 0)); // at the end of the disc
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), SoundDeadlineMs);
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), SoundDeadlineMs);
        QCOMPARE(track(), 1);
    }

    void dataTracksAreNeverHeard()
    {
        // The judge must be able to tell: the data track's bytes, taken as sound, are noise.
        QFile bin(disc("enhanced.bin"));
        QVERIFY(bin.open(QIODevice::ReadOnly));
        QVERIFY(bin.seek(qint64(8 * FramesPerSecond) * BytesPerFrame));
        QCOMPARE(judgeSound(bin.read(qint64(4) * 4410), Tones).kind, SoundVerdict::Noise);

        // Enhanced disc: playing into the trailing data track stops the disc instead.
        openDisc("enhanced.cue");
        QCOMPARE(m_player->tracks(), 3);
        m_player->next();
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(hearing(500), SoundDeadlineMs);
        const qsizetype mark = m_recorder->size();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->mode(), TMediaPlayer::mpStopped, 10000);
        // Ended on its last audio track at its full length, not on the data track at 0:00.
        QCOMPARE(m_player->position(), makeTmsf(2, 0, 4, 0));
        QTest::qWait(WindowMs * 2);
        const QByteArray after = m_recorder->since(mark);
        for (qsizetype at = 0; at + qsizetype(4) * 4410 <= after.size();
             at += qsizetype(4) * 4410) {
            const SoundVerdict verdict = judgeSound(after.mid(at, qsizetype(4) * 4410), Tones);
            QVERIFY2(verdict.kind != SoundVerdict::Noise, "a data track reached the output");
        }
        // Forward passes over the data track: the last audio track is the disc's end, and
        // forward there goes to its start; the disc stays stopped.
        m_player->next();
        QCOMPARE(m_player->position(), makeTmsf(2, 0, 0, 0));
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);

        // Mixed-mode disc: play from the start skips the leading data track.
        openDisc("mixed.cue");
        QCOMPARE(m_player->position(), makeTmsf(1, 0, 0, 0));
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), SoundDeadlineMs);
        QCOMPARE(track(), 2);
    }

    void noDiscFailsQuietly()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        m_player = std::make_unique<TMediaPlayer>(empty.filePath(QStringLiteral("disc.cue")));
        m_player->componentLoaded();
        QCOMPARE(m_player->tracks(), 0);
        QVERIFY(m_player->error() != 0);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpOpen);
        m_player->play();
        m_player->pause();
        m_player->next();
        m_player->previous();
        m_player->stop();
        m_player->rewind();
        m_player->eject();
        QVERIFY(m_player->error() != 0);
        QCOMPARE(m_player->position(), std::uint32_t(0));
        QCOMPARE(m_player->mode(), TMediaPlayer::mpOpen);
        QTest::qWait(WindowMs);
        QVERIFY(hearingSilence());
    }

    void anImageThatAppearsIsADiscInserted()
    {
        QTemporaryDir drive;
        QVERIFY(drive.isValid());
        m_player = std::make_unique<TMediaPlayer>(drive.filePath(QStringLiteral("tones.cue")));
        m_player->componentLoaded();
        QCOMPARE(m_player->tracks(), 0);
        QVERIFY(QFile::copy(disc("tones.bin"), drive.filePath(QStringLiteral("tones.bin"))));
        QVERIFY(QFile::copy(disc("tones.cue"), drive.filePath(QStringLiteral("tones.cue"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->tracks(), 4, 3000);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(hearing(400), SoundDeadlineMs);
        // Taking the disc away stops it.
        QVERIFY(QFile::remove(drive.filePath(QStringLiteral("tones.cue"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->tracks(), 0, 3000);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpOpen);
        QTRY_VERIFY_WITH_TIMEOUT(hearingSilence(), SoundDeadlineMs);
    }

    void anImageCannotEject()
    {
        openDisc("tones.cue");
        QVERIFY(!m_player->canEject());
        m_player->eject();
        QVERIFY(m_player->error() != 0);
        QCOMPARE(m_player->tracks(), 4);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
    }

    void aSoundServerThatNeverAnswersHoldsNoCommand()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QString path = runtime.filePath(QStringLiteral("native"));
        MuteSocket mute(path);
        QVERIFY(mute.isListening());
        const QByteArray server = qgetenv("PULSE_SERVER");
        const auto restore = qScopeGuard([&server] {
            if (server.isNull())
                qunsetenv("PULSE_SERVER");
            else
                qputenv("PULSE_SERVER", server);
        });
        qputenv("PULSE_SERVER", QByteArray("unix:") + path.toLocal8Bit());

        openDisc("tones.cue");
        const QList<std::pair<const char *, std::function<void()>>> commands = {
            {"play", [this] { m_player->play(); }},
            {"pause", [this] { m_player->pause(); }},
            {"resume", [this] { m_player->pause(); }},
            {"next", [this] { m_player->next(); }},
            {"previous", [this] { m_player->previous(); }},
            {"position", [this] { m_player->position(); }},
            {"stop", [this] { m_player->stop(); }},
            {"rewind", [this] { m_player->rewind(); }},
            {"play again", [this] { m_player->play(); }},
            {"eject", [this] { m_player->eject(); }},
            {"play while playing", [this] { m_player->play(); }},
        };
        for (const auto &[name, command] : commands) {
            QElapsedTimer clock;
            clock.start();
            command();
            QVERIFY2(clock.elapsed() < ResponsiveMs,
                qPrintable(QStringLiteral("%1 took %2 ms").arg(name).arg(clock.elapsed())));
        }
        // The disc plays on silently, its position running.
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(secondsIntoTrack() >= 2, SoundDeadlineMs + 2000);
        QCOMPARE(track(), 1);
        QVERIFY(m_player->error() != 0);
        QVERIFY(hearingSilence());
    }

    void aClosedDeviceRefusesEveryCall()
    {
        TMediaPlayer player(disc("tones.cue"));
        QCOMPARE(player.mode(), TMediaPlayer::mpNotReady);
        try {
            player.play();
            QFAIL("a closed device played");
        } catch (const DeviceError &error) {
            QCOMPARE(error.message(), QStringLiteral("No MCI device open"));
        }
        QVERIFY_THROWS_EXCEPTION(DeviceError, player.tracks());
        player.open();
        QCOMPARE(player.tracks(), 4);
        player.close();
        QVERIFY_THROWS_EXCEPTION(DeviceError, player.position());
    }

    void aMissingDriveCannotBeOpened()
    {
        TMediaPlayer player(QStringLiteral("/dev/no-such-cd-drive"));
        try {
            player.componentLoaded();
            QFAIL("a missing drive opened");
        } catch (const DeviceError &error) {
            QVERIFY(error.message().contains(QLatin1String("/dev/no-such-cd-drive")));
        }
        QVERIFY(!player.isOpen());
    }
};

QTEST_GUILESS_MAIN(TestCdAudioDevice)
#include "tst_cdaudiodevice.moc"
