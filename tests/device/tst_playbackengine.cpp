// SPDX-License-Identifier: GPL-3.0-or-later
// The CD audio device put together from fakes: a disc whose every frame says which one it is, and
// a sound output whose play head only the test moves. What the listener has heard is what the
// test says, so no case waits for real time except where the device itself keeps time: the
// silent clock without a sound server, and a drive that is slow to answer.

#include "cddrive.h"
#include "devicestate.h"
#include "discreader.h"
#include "drivethreads.h"
#include "error.h"
#include "fakedisc.h"
#include "fakeoutputcontrol.h"
#include "fakeparts.h"
#include "tmediaplayer.h"
#include "tmsf.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
TocTrack audio(int number, int start)
{
    return {number, start, true};
}

TocTrack data(int number, int start)
{
    return {number, start, false};
}

// Tracks of 100 frames, longer than a second, so that "previous" can tell a track's first second
// from later in it.
const Toc Plain {{audio(1, 0), audio(2, 100), audio(3, 200)}, 300};
const Toc Enhanced {{audio(1, 0), audio(2, 100), data(3, 200)}, 300};
const Toc Mixed {{data(1, 0), audio(2, 100), audio(3, 200)}, 300};
const Toc DataBetween {{audio(1, 0), data(2, 100), audio(3, 150)}, 250};
// Twenty seconds of audio, for the cases that keep real time.
const Toc Long {{audio(1, 0), audio(2, 1000)}, 2000};
const Toc Other {{audio(1, 0), audio(2, 50), audio(3, 90), audio(4, 130)}, 170};

// A command on the device's UI thread must never wait for the drive.
constexpr int ResponsiveMs = 50;
// Generous: what the fake drive reads takes no time, but the machine may be busy.
constexpr int SettleMs = 10000;
// A drive stuck in a read for longer than any test waits.
constexpr int StuckMs = 60000;
// open() waits 2 s for a drive's first answer; this leaves room for a busy machine.
constexpr int OpenGivesUpMs = 2500;

// What playing from `from` should send to the output, frame by frame, for `count` frames: the
// disc's audio frames in order, silent where a frame is `unreadable` (fading at an edge next to
// sound), then silence.
QList<int> expectedStream(
    const Toc &toc, int from, qsizetype count, const QList<int> &unreadable = {})
{
    QList<int> frames;
    for (qsizetype index = 0; index < toc.tracks.size(); ++index) {
        const TocTrack &track = toc.tracks.at(index);
        const int end
            = index + 1 < toc.tracks.size() ? toc.tracks.at(index + 1).start : toc.leadOut;
        for (int frame = std::max(from, track.start); track.audio && frame < end; ++frame)
            frames.append(unreadable.contains(frame) ? SilentFrame : frame);
    }
    for (qsizetype at = 0; at < frames.size(); ++at) {
        if (frames[at] == SilentFrame
            && ((at > 0 && frames[at - 1] >= 0) || (at + 1 < frames.size() && frames[at + 1] >= 0)))
            frames[at] = FadedFrame;
    }
    frames.resize(std::min(frames.size(), count));
    while (frames.size() < count)
        frames.append(SilentFrame);
    return frames;
}

using AccurateRipResults = QMap<int, AccurateRipResult>;

/// The disc's AccurateRip entry as a drive with no offset reads it: each audio track's v1 summed
/// here sample by sample, weighted from 1, the disc's first 5 frames less a sample and its last
/// 5 frames left out; confidence 3.
AccurateRipDiscEntries fakeEntries(const Toc &toc)
{
    AccurateRipDiscEntries entries {true, {}};
    QByteArray frame(BytesPerFrame, '\0');
    for (qsizetype index = 0; index < toc.tracks.size(); ++index) {
        const TocTrack &track = toc.tracks.at(index);
        const int end
            = index + 1 < toc.tracks.size() ? toc.tracks.at(index + 1).start : toc.leadOut;
        const qint64 samples = qint64(end - track.start) * SamplesPerFrame;
        quint32 v1 = 0;
        int filled = -1;
        for (qint64 weight = 1; weight <= samples; ++weight) {
            if ((index == 0 && weight < qint64(5) * SamplesPerFrame)
                || (index + 1 == toc.tracks.size()
                    && weight > samples - qint64(5) * SamplesPerFrame))
                continue;
            const qint64 at = weight - 1;
            if (const int number = track.start + int(at / SamplesPerFrame); number != filled) {
                fillFakeFrame(number, frame.data());
                filled = number;
            }
            v1 += quint32(weight)
                * qFromLittleEndian<quint32>(frame.constData() + (at % SamplesPerFrame) * 4);
        }
        entries.tracks.insert(track.number, {{3, v1, 0}});
    }
    return entries;
}
} // namespace

Q_DECLARE_METATYPE(Toc)
Q_DECLARE_METATYPE(AccurateRipResult)

class TestPlaybackEngine : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<FakeDisc> m_disc;
    std::shared_ptr<FakeOutputControl> m_sound;
    std::unique_ptr<TMediaPlayer> m_player;

    void makePlayer(const Toc &toc)
    {
        m_disc = std::make_shared<FakeDisc>(toc);
        m_sound = std::make_shared<FakeOutputControl>();
        m_player = std::make_unique<TMediaPlayer>(QString(), fakeParts(m_disc, m_sound));
    }

    // `prepare` sets up the disc before it goes in.
    void openDisc(const Toc &toc, const std::function<void()> &prepare = {})
    {
        makePlayer(toc);
        if (prepare)
            prepare();
        m_player->open();
        QCOMPARE(m_player->tracks(), toc.trackCount());
    }

    // Lets everything the device did so far arrive: the reader's reads, the engine's answers to
    // the reader's and the output's wake-ups, and its changed() signals here. The engine wakes
    // the reader as it takes sound and the reader the engine as it reads: settled is when the
    // reader rests after the engine has looked.
    void settle()
    {
        do {
            m_sound->waitForEngine();
            QVERIFY(QTest::qWaitFor([this] { return !m_player->isReading(); }, SettleMs));
            m_sound->waitForEngine();
        } while (m_player->isReading());
        QCoreApplication::processEvents();
    }

    // The listener hears `frames` more frames.
    void hear(int frames)
    {
        m_sound->advanceFrames(frames);
        settle();
    }

    // Runs a script of steps: commands by name, "+N" to hear N frames.
    bool perform(const QString &script)
    {
        static const QHash<QString, void (TMediaPlayer::*)()> commands = {
            {QStringLiteral("play"), &TMediaPlayer::play},
            {QStringLiteral("pause"), &TMediaPlayer::pause},
            {QStringLiteral("stop"), &TMediaPlayer::stop},
            {QStringLiteral("next"), &TMediaPlayer::next},
            {QStringLiteral("previous"), &TMediaPlayer::previous},
            {QStringLiteral("eject"), &TMediaPlayer::eject},
        };
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step.startsWith(QLatin1Char('+')))
                hear(step.mid(1).toInt());
            else if (commands.contains(step))
                (m_player.get()->*commands.value(step))();
            else
                return false;
        }
        settle();
        return true;
    }

    int frame() const { return m_player->positionFrame(); }

    static qint64 took(const std::function<void()> &command)
    {
        QElapsedTimer timer;
        timer.start();
        command();
        return timer.elapsed();
    }
    int track() const { return tmsfTrack(m_player->position()); }
    QList<int> streamFrames(int stream) const { return fakeFramesOf(m_sound->written(stream)); }

    // Whether stream `stream` holds exactly what playing from `from` should send.
    void verifyStream(int stream, const Toc &toc, int from, const QList<int> &unreadable = {})
    {
        const QList<int> frames = streamFrames(stream);
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames, expectedStream(toc, from, frames.size(), unreadable));
    }

private slots:
    void cleanup()
    {
        // A drive still waiting would hold the watch's thread past the device's close.
        if (m_disc) {
            m_disc->setPollDelay(0);
            m_disc->setReadDelay(0);
            m_disc->release();
        }
        m_player.reset();
        m_sound.reset();
        m_disc.reset();
    }

    void heardFrameFollowsThePlayHead_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<int>>("frames");
        QTest::addColumn<QList<int>>("tracks");

        QTest::newRow("read-ahead shown as heard")
            << Plain << "play" << 0 << QList {0, 7, 30} << QList {0, 7, 37} << QList {1, 1, 1};
        QTest::newRow("track change shown early or late")
            << Plain << "play" << 0 << QList {99, 1, 150} << QList {99, 100, 250}
            << QList {1, 2, 3};
        QTest::newRow("data track between audio counted as heard")
            << DataBetween << "play" << 0 << QList {99, 1, 1, 60} << QList {99, 150, 151, 211}
            << QList {1, 3, 3, 3};
        QTest::newRow("leading data track of a mixed-mode disc played")
            << Mixed << "play" << 100 << QList {0, 10, 90} << QList {100, 110, 200}
            << QList {2, 2, 3};
        QTest::newRow("enhanced disc read into its data track")
            << Enhanced << "next play" << 100 << QList {0, 99} << QList {100, 199} << QList {2, 2};
    }

    void heardFrameFollowsThePlayHead()
    {
        QFETCH(Toc, toc);
        QFETCH(QString, setup);
        QFETCH(int, from);
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, frames);
        QFETCH(QList<int>, tracks);

        openDisc(toc);
        QVERIFY(perform(setup));
        for (qsizetype step = 0; step < steps.size(); ++step) {
            hear(steps.at(step));
            QCOMPARE(frame(), frames.at(step));
            QCOMPARE(track(), tracks.at(step));
            QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        }
        QCOMPARE(m_sound->streamCount(), 1);
        verifyStream(0, toc, from);
    }

    void theDiscStopsAtTheEndOfItsAudio_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QString>("toLastTrack");
        QTest::addColumn<bool>("autoRewind");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("endTrack"); // shown at the end, at the track's full length
        QTest::addColumn<int>("playsFrom"); // -1: play after the end does nothing

        QTest::newRow("AutoRewind ignored") << Plain << "next next" << true << 300 << 3 << 0;
        QTest::newRow("enhanced: data track played, or no rewind before it")
            << Enhanced << "next" << true << 200 << 2 << 0;
        QTest::newRow("mixed mode: rewound onto its data track")
            << Mixed << "next next" << true << 300 << 3 << 100;
        QTest::newRow("without AutoRewind the end played again")
            << Plain << "next next" << false << 300 << 3 << -1;
        QTest::newRow("enhanced without AutoRewind: data track played")
            << Enhanced << "next" << false << 200 << 2 << -1;
    }

    void theDiscStopsAtTheEndOfItsAudio()
    {
        QFETCH(Toc, toc);
        QFETCH(QString, toLastTrack);
        QFETCH(bool, autoRewind);
        QFETCH(int, end);
        QFETCH(int, endTrack);
        QFETCH(int, playsFrom);

        openDisc(toc);
        m_player->setProperty("AutoRewind", autoRewind);
        QVERIFY(perform(toLastTrack + QStringLiteral(" play")));
        const int from = frame();
        hear(end - from + 50);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        QCOMPARE(frame(), end);
        // Every track here is 100 frames long: 1 s and 25 frames.
        QCOMPARE(m_player->position(), makeTmsf(endTrack, 0, 1, 25));
        // The track the window's tooltip and the desktop name.
        QCOMPARE(toc.tracks.at(m_player->trackIndex()).number, endTrack);
        verifyStream(0, toc, from); // the audio, then silence: no data track

        m_player->play();
        if (playsFrom < 0) {
            QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
            QCOMPARE(frame(), end);
            QCOMPARE(m_sound->streamCount(), 1);
            return;
        }
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QCOMPARE(frame(), playsFrom);
        QCOMPARE(m_sound->streamCount(), 2);
        settle(); // nothing was read after the end: the reading starts with the play
        verifyStream(1, toc, playsFrom);
    }

    void theLastAudioIsPaddedAndHeardToItsEnd()
    {
        // A sound server starts only with a full buffer: the last few frames need silence after
        // them, and the disc must not stop before they were heard.
        openDisc(Plain);
        QVERIFY(perform(QStringLiteral("next next play +97")));
        QCOMPARE(frame(), 297);
        QCOMPARE(
            m_sound->written(0).size(), m_sound->played(0) + FakeOutputControl::DefaultCapacity);
        hear(2);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QCOMPARE(frame(), 299);
        hear(1);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        QCOMPARE(frame(), 300);
        QCOMPARE(track(), 3);
        verifyStream(0, Plain, 200);
    }

    void aCommandInTheEndPaddingLandsAtTheEnd_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QString>("toLastTrack");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("end");
        QTest::addColumn<TMediaPlayer::TMPModes>("mode");

        QTest::addColumn<int>("track");

        QTest::newRow("stop lands past the lead-out")
            << Plain << "next next"
            << "stop" << 300 << TMediaPlayer::mpStopped << 3;
        QTest::newRow("stop lands at the trailing data track")
            << Enhanced << "next"
            << "stop" << 200 << TMediaPlayer::mpStopped << 2;
        QTest::newRow("pause lands at the trailing data track")
            << Enhanced << "next"
            << "pause" << 200 << TMediaPlayer::mpPaused << 2;
    }

    void aCommandInTheEndPaddingLandsAtTheEnd()
    {
        QFETCH(Toc, toc);
        QFETCH(QString, toLastTrack);
        QFETCH(QString, command);
        QFETCH(int, end);
        QFETCH(TMediaPlayer::TMPModes, mode);
        QFETCH(int, track);

        openDisc(toc);
        QVERIFY(perform(toLastTrack + QStringLiteral(" play +99")));
        QCOMPARE(frame(), end - 1);
        // The silence after the last frame is being heard, and the engine has not looked yet.
        m_sound->advanceFrames(3, false);
        QVERIFY(perform(command));
        QCOMPARE(m_player->mode(), mode);
        QCOMPARE(frame(), end);
        QCOMPARE(m_player->position(), makeTmsf(track, 0, 1, 25)); // the last audio, all of it
    }

    void nextAndPrevious_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("playing");

        QTest::newRow("next while playing stops or stays") << Plain << "play +10"
                                                           << "next" << 100 << true;
        QTest::newRow("next while stopped starts playing") << Plain << ""
                                                           << "next" << 100 << false;
        QTest::newRow("next on the last track leaves the disc") << Plain << "next next play +30"
                                                                << "next" << 200 << true;
        QTest::newRow("previous late in a track skips a track") << Plain << "next play +80"
                                                                << "previous" << 100 << true;
        QTest::newRow("previous judged by the read-ahead, not the heard frame")
            << Plain << "next play +72"
            << "previous" << 0 << true;
        QTest::newRow("previous while stopped starts playing") << Plain << "next next"
                                                               << "previous" << 100 << false;
        QTest::newRow("next on the last audio track before a data track stays on it")
            << Enhanced << "play +10 next"
            << "next" << 100 << true;
        QTest::newRow("next plays a data track between audio tracks") << DataBetween << "play +10"
                                                                      << "next" << 150 << true;
        QTest::newRow("previous plays a leading data track") << Mixed << "play +10"
                                                             << "previous" << 100 << true;
    }

    void nextAndPrevious()
    {
        QFETCH(Toc, toc);
        QFETCH(QString, setup);
        QFETCH(QString, command);
        QFETCH(int, to);
        QFETCH(bool, playing);

        openDisc(toc);
        QVERIFY(perform(setup));
        const int streams = m_sound->streamCount();
        QVERIFY(perform(command));
        QCOMPARE(frame(), to);
        if (!playing) {
            QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
            QCOMPARE(m_sound->streamCount(), streams);
            return;
        }
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QCOMPARE(m_sound->streamCount(), streams + 1);
        hear(5); // the new stream's head counts from the target
        QCOMPARE(frame(), expectedStream(toc, to, 6).last());
        verifyStream(streams, toc, to);
    }

    void pauseAndStopKeepThePlace_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<int>("heard");
        QTest::addColumn<QString>("halt");
        QTest::addColumn<int>("haltedAt");
        QTest::addColumn<QString>("resume");
        QTest::addColumn<bool>("resumeFails");

        QTest::newRow("pause loses the place") << Plain << 30 << "pause" << 30 << "pause" << false;
        QTest::newRow("pause after a data track loses the skip")
            << DataBetween << 110 << "pause" << 160 << "pause" << false;
        QTest::newRow("a stream that cannot resume stays silent")
            << Plain << 30 << "pause" << 30 << "pause" << true;
        QTest::newRow("play while paused starts elsewhere")
            << Plain << 30 << "pause" << 30 << "play" << false;
        QTest::newRow("stop loses the place") << Plain << 30 << "stop" << 30 << "play" << false;
    }

    void pauseAndStopKeepThePlace()
    {
        QFETCH(Toc, toc);
        QFETCH(int, heard);
        QFETCH(QString, halt);
        QFETCH(int, haltedAt);
        QFETCH(QString, resume);
        QFETCH(bool, resumeFails);

        openDisc(toc);
        QVERIFY(perform(QStringLiteral("play +%1 %2").arg(heard).arg(halt)));
        const bool paused = halt == QLatin1String("pause");
        QCOMPARE(m_player->mode(), paused ? TMediaPlayer::mpPaused : TMediaPlayer::mpStopped);
        QCOMPARE(frame(), haltedAt);
        QCOMPARE(m_sound->isSuspended(), paused);

        m_sound->setResumeFails(resumeFails);
        QVERIFY(perform(resume));
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QCOMPARE(frame(), haltedAt);
        hear(5);
        QCOMPARE(frame(), expectedStream(toc, haltedAt, 6).last());
        // Resumed, the stream goes on without a gap or a repeat; started afresh, it starts at
        // the frame it halted at.
        const bool resumed = paused && !resumeFails && resume == QLatin1String("pause");
        QCOMPARE(m_sound->streamCount(), resumed ? 1 : 2);
        verifyStream(m_sound->streamCount() - 1, toc, resumed ? 0 : haltedAt);
    }

    void scratchesPlayAsSilence_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QList<int>>("unreadable");
        QTest::addColumn<int>("heard");
        QTest::addColumn<int>("at");

        QTest::newRow("noise or a skip for one frame") << Plain << QList {40} << 60 << 60;
        QTest::newRow("a run across a track change lost")
            << Plain << QList {98, 99, 100, 101} << 120 << 120;
        QTest::newRow("a read with nothing readable stops or skips")
            << Plain << QList {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << 20 << 20;
        QTest::newRow("scratches either side of a data track shift the skip")
            << DataBetween << QList {99, 150} << 110 << 160;
    }

    void scratchesPlayAsSilence()
    {
        QFETCH(Toc, toc);
        QFETCH(QList<int>, unreadable);
        QFETCH(int, heard);
        QFETCH(int, at);

        openDisc(toc, [&] { m_disc->setUnreadable({unreadable.cbegin(), unreadable.cend()}); });
        QVERIFY(perform(QStringLiteral("play +%1").arg(heard)));
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QCOMPARE(frame(), at); // a silent frame still takes its time
        QCOMPARE(m_sound->streamCount(), 1);
        verifyStream(0, toc, 0, unreadable);
    }

    void aBrokenStreamGoesOnWhereTheListenerWas_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<int>("heard");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("serverGone");

        QTest::newRow("restarted from the read-ahead") << Plain << 40 << 40 << false;
        QTest::newRow("restarted before a skipped data track")
            << DataBetween << 110 << 160 << false;
        QTest::newRow("stopped when the sound server is gone") << Plain << 40 << 40 << true;
    }

    void aBrokenStreamGoesOnWhereTheListenerWas()
    {
        QFETCH(Toc, toc);
        QFETCH(int, heard);
        QFETCH(int, at);
        QFETCH(bool, serverGone);

        openDisc(toc);
        QVERIFY(perform(QStringLiteral("play +%1").arg(heard)));
        m_sound->setStartFails(serverGone);
        m_sound->failStream();
        settle();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QCOMPARE(m_player->error(), int(SoundOutputError));
        QCOMPARE(m_sound->startAttempts(), 2);
        if (serverGone) {
            // Played on by the silent clock.
            QCOMPARE(m_sound->streamCount(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(frame() > at, 1000);
            return;
        }
        QCOMPARE(frame(), at);
        QCOMPARE(m_sound->streamCount(), 2);
        verifyStream(1, toc, at);
        hear(3);
        QCOMPARE(frame(), at + 3);
    }

    void withoutASoundServerTheDiscPlaysSilentlyUntilItIsBack()
    {
        openDisc(Long);
        m_sound->setStartFails(true);
        m_player->play();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QCOMPARE(m_player->error(), int(SoundOutputError));
        QTRY_VERIFY_WITH_TIMEOUT(frame() > 0, 1000);
        m_player->next();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QVERIFY(frame() >= 1000 && frame() < 1010);
        QCOMPARE(m_sound->streamCount(), 0);

        // The engine looks for the server again about once a second, and goes on where the
        // silent clock got to.
        m_sound->setStartFails(false);
        QTRY_COMPARE_WITH_TIMEOUT(m_sound->streamCount(), 1, 3000);
        settle();
        const int resumedAt = streamFrames(0).first();
        QVERIFY2(resumedAt > 1000, "the silent clock stood still");
        QCOMPARE(frame(), resumedAt);
        verifyStream(0, Long, resumedAt);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
    }

    void changedIsSentForModeTrackAndDiscButNotTime_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("sent");

        QTest::newRow("play unannounced") << Plain << ""
                                          << "play" << 1;
        QTest::newRow("time within a track announced") << Plain << "play"
                                                       << "+30" << 0;
        QTest::newRow("a new track unannounced") << Plain << "play +90"
                                                 << "+20" << 1;
        QTest::newRow("a data track's skip unannounced") << DataBetween << "play +90"
                                                         << "+20" << 1;
        QTest::newRow("pause or resume unannounced") << Plain << "play"
                                                     << "pause pause" << 2;
        QTest::newRow("stop unannounced") << Plain << "play +10"
                                          << "stop" << 1;
        QTest::newRow("a command that changes nothing announced") << Plain << ""
                                                                  << "stop" << 0;
        QTest::newRow("next while stopped unannounced") << Plain << ""
                                                        << "next" << 1;
        QTest::newRow("next on the last track announced") << Plain << "next next"
                                                          << "next" << 0;
        QTest::newRow("next while playing unannounced") << Plain << "play +10"
                                                        << "next" << 1;
        QTest::newRow("the disc's end unannounced") << Plain << "next next play +50"
                                                    << "+100" << 1;
        QTest::newRow("eject unannounced") << Plain << "play"
                                           << "eject" << 1;
    }

    void changedIsSentForModeTrackAndDiscButNotTime()
    {
        QFETCH(Toc, toc);
        QFETCH(QString, setup);
        QFETCH(QString, steps);
        QFETCH(int, sent);

        openDisc(toc, [this] { m_disc->setCanEject(true); });
        QVERIFY(perform(setup));
        QSignalSpy changed(m_player.get(), &TMediaPlayer::changed);
        QVERIFY(perform(steps));
        QCOMPARE(changed.count(), sent);
    }

    void tracksPlayedWholeAreChecked_data()
    {
        QTest::addColumn<QList<int>>("unreadable");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<AccurateRipResults>("expected");
        QTest::addColumn<bool>("checking");
        using V = AccurateRipResult::Verdict;
        const AccurateRipResult verified {V::Verified, 3, 0};

        // A failed read of frames 75 to 99 takes track 3's first frames with it, until the
        // scratch is narrowed down to frame 80: muted whole.
        QTest::newRow("played through, a scratch in track 2")
            << QList {80} << "play +175"
            << AccurateRipResults {{1, verified}, {2, {V::Concealed, 0, 0, SamplesPerFrame}},
                   {3, verified}, {4, verified}}
            << true;
        QTest::newRow("paused on the way")
            << QList<int>() << "play +60 pause pause +115"
            << AccurateRipResults {{1, verified}, {2, verified}, {3, verified}, {4, verified}}
            << true;
        // Taken a piece (25 frames) at a time: track 1 was not all taken.
        QTest::newRow("track 1 left for the next")
            << QList<int>() << "play +5 next +125"
            << AccurateRipResults {{2, verified}, {3, verified}, {4, verified}} << true;
        QTest::newRow("stopped in track 3")
            << QList<int>() << "play +100 stop" << AccurateRipResults {{1, verified}, {2, verified}}
            << true;
        // Where no entry can come, nothing is summed, and nothing said.
        QTest::newRow("checking off")
            << QList<int>() << "play +175" << AccurateRipResults {} << false;
    }
    void tracksPlayedWholeAreChecked()
    {
        QFETCH(QList<int>, unreadable);
        QFETCH(QString, steps);
        QFETCH(AccurateRipResults, expected);
        QFETCH(bool, checking);
        openDisc(Other, [&] {
            m_disc->setUnreadable({unreadable.cbegin(), unreadable.cend()});
            m_disc->setDriveModel(QStringLiteral("FAKE DRIVE"));
        });
        QCOMPARE(m_player->driveModel(), QStringLiteral("FAKE DRIVE"));
        QSignalSpy changed(m_player.get(), &TMediaPlayer::accurateRipChanged);
        m_player->setAccurateRipChecking(checking);
        m_player->addAccurateRip(Other, fakeEntries(Other));
        for (auto result = expected.cbegin(); result != expected.cend(); ++result)
            QTest::ignoreMessage(QtInfoMsg,
                qPrintable(QStringLiteral("track %1: %2")
                               .arg(result.key())
                               .arg(accurateRipText(result.value()))));
        QVERIFY(perform(steps));
        QCOMPARE(m_player->accurateRipResults(), expected);
        QCOMPARE(!changed.isEmpty(), checking);
    }

    void softDamageIsReadAgainOrConcealed_data()
    {
        QTest::addColumn<int>("damagedReads"); // reads of a frame that come back damaged; -1: all
        QTest::addColumn<bool>("reportsErrors");
        QTest::addColumn<AccurateRipResult>("track2");
        using V = AccurateRipResult::Verdict;
        // Frames 50 to 79, track 2's first 30, with a tenth of their samples wrong: 59 a frame.
        QTest::newRow("mended by a second read")
            << 1 << true << AccurateRipResult {V::Verified, 3, 0};
        // The fake disc's sound is a line and a constant, which interpolate exactly.
        QTest::newRow("flagged for good, concealed")
            << -1 << true << AccurateRipResult {V::Concealed, 0, 0, qint64(30) * 59};
        QTest::newRow("without error pointers, heard as read")
            << -1 << false << AccurateRipResult {V::NoMatch};
    }
    void softDamageIsReadAgainOrConcealed()
    {
        QFETCH(int, damagedReads);
        QFETCH(bool, reportsErrors);
        QFETCH(AccurateRipResult, track2);
        QSet<int> damaged;
        for (int frame = 50; frame < 80; ++frame)
            damaged.insert(frame);
        openDisc(Other, [&] {
            m_disc->setSoftDamage(damaged, damagedReads);
            m_disc->setReportsErrors(reportsErrors);
        });
        m_player->setAccurateRipChecking(true);
        m_player->addAccurateRip(Other, fakeEntries(Other));
        for (int track = 1; track <= 4; ++track)
            QTest::ignoreMessage(
                QtInfoMsg, QRegularExpression(QStringLiteral("^track %1: ").arg(track)));
        QVERIFY(perform(QStringLiteral("play +175")));
        QCOMPARE(m_player->accurateRipResults().value(2), track2);
        QList<int> expected = expectedStream(Other, 0, 175);
        for (int frame = 50; frame < 80 && !reportsErrors; ++frame)
            expected[frame] = GarbledFrame;
        QCOMPARE(streamFrames(0).first(175), expected);
    }

    void accurateRipResultsStayWithTheDisc()
    {
        using V = AccurateRipResult::Verdict;
        openDisc(Plain, [this] { m_disc->setCanEject(true); });
        QCOMPARE(m_player->driveModel(), QString());
        QSignalSpy changed(m_player.get(), &TMediaPlayer::accurateRipChanged);
        // From an earlier time: another disc's are dropped.
        m_player->addAccurateRipResults(Other, {{1, {V::NoMatch}}});
        m_player->addAccurateRipResults(Plain, {{2, {V::Verified, 9, 6}}, {3, {V::NoMatch}}});
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(m_player->accurateRipResults(),
            (AccurateRipResults {{2, {V::Verified, 9, 6}}, {3, {V::NoMatch}}}));

        // Played through before the entry came: checked when it comes; tracks played again
        // replace what stood.
        QVERIFY(perform(QStringLiteral("next play +200")));
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        QCOMPARE(changed.count(), 1);
        m_player->addAccurateRip(Other, fakeEntries(Other));
        m_player->addAccurateRip(Plain, fakeEntries(Plain));
        const AccurateRipResult verified {V::Verified, 3, 0};
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(
            m_player->accurateRipResults(), (AccurateRipResults {{2, verified}, {3, verified}}));

        m_player->eject();
        QTRY_COMPARE(changed.count(), 3);
        QCOMPARE(m_player->accurateRipResults(), AccurateRipResults());
    }

    void commandsAnswerWhileTheDriveIsSlowToPoll()
    {
        openDisc(Plain);
        m_disc->setPollDelay(2000);
        QVERIFY(perform(QStringLiteral("play +30")));
        // The watch first looks about a second after opening.
        QTRY_VERIFY_WITH_TIMEOUT(m_disc->isPolling(), 3000);

        QVERIFY(took([&] { m_player->pause(); }) < ResponsiveMs);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPaused);
        QVERIFY(took([&] { m_player->next(); }) < ResponsiveMs);
        QCOMPARE(frame(), 100);
        QVERIFY(took([&] { m_player->stop(); }) < ResponsiveMs);
        std::uint32_t position = 0;
        QVERIFY(took([&] { position = m_player->position(); }) < ResponsiveMs);
        QCOMPARE(position, makeTmsf(2, 0, 0, 0));
        TMediaPlayer::TMPModes mode = TMediaPlayer::mpNotReady;
        QVERIFY(took([&] { mode = m_player->mode(); }) < ResponsiveMs);
        QCOMPARE(mode, TMediaPlayer::mpStopped);
        QVERIFY2(m_disc->isPolling(), "the commands were not timed during the poll");

        // A disc changed during the poll is seen as soon as the poll returns.
        QCoreApplication::processEvents();
        QSignalSpy changed(m_player.get(), &TMediaPlayer::changed);
        const int polls = m_disc->pollsFinished();
        m_disc->insert(Other);
        QTRY_VERIFY_WITH_TIMEOUT(m_disc->pollsFinished() > polls, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(m_player->tracks(), Other.trackCount(), 1000);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        QCOMPARE(frame(), 0);
        QTRY_VERIFY(!changed.isEmpty());
    }

    void commandsAnswerWithAStuckDriveAndAStuckSoundServer()
    {
        // Every read takes far longer than a command may; the sound server takes the connection
        // and never answers.
        openDisc(Long, [this] {
            m_disc->setCanEject(true);
            m_disc->setReadDelay(StuckMs);
        });
        m_sound->setStartHangs(true);
        m_player->play(); // the drive is read only to play
        QTRY_VERIFY(m_disc->isReading());

        const QList<std::pair<const char *, std::function<void()>>> commands = {
            {"play", [this] { m_player->play(); }},
            {"pause", [this] { m_player->pause(); }},
            {"resume", [this] { m_player->pause(); }},
            {"next", [this] { m_player->next(); }},
            {"previous", [this] { m_player->previous(); }},
            {"position", [this] { m_player->position(); }},
            {"mode", [this] { m_player->mode(); }},
            {"tracks", [this] { m_player->tracks(); }},
            {"rewind", [this] { m_player->rewind(); }},
            {"play again", [this] { m_player->play(); }},
            {"stop", [this] { m_player->stop(); }},
            {"eject", [this] { m_player->eject(); }},
        };
        for (const auto &[name, command] : commands) {
            const qint64 ms = took(command);
            QVERIFY2(
                ms < ResponsiveMs, qPrintable(QStringLiteral("%1 took %2 ms").arg(name).arg(ms)));
        }
        QVERIFY2(m_disc->isReading(), "the commands were not timed during a read");
        QCOMPARE(m_disc->readsFinished(), 0);
        QVERIFY(m_sound->startAttempts() > 0);
        QCOMPARE(m_sound->streamCount(), 0);
        // The disc is gone at once; the drive opens its door when its read is done.
        QCOMPARE(m_player->mode(), TMediaPlayer::mpOpen);
        QCOMPARE(m_player->tracks(), 0);
        m_disc->setReadDelay(0);
        m_disc->release();
        QTRY_COMPARE(m_disc->toc().trackCount(), 0);
    }

    void withASoundServerThatNeverAnswersTheDiscPlaysOnSilently()
    {
        openDisc(Long);
        m_sound->setStartHangs(true);
        m_player->play();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        // Given up waiting for after half a second; the silent clock takes the sound meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(frame() > 10, 3000);
        QCOMPARE(m_player->error(), int(SoundOutputError));
        QCOMPARE(m_sound->streamCount(), 0);
        QVERIFY(took([this] { m_player->next(); }) < ResponsiveMs);
        QTRY_VERIFY_WITH_TIMEOUT(frame() > 1010, 3000);
    }

    void aStalledDriveHoldsThePositionAndLeavesNoGap()
    {
        openDisc(Long);
        QVERIFY(perform(QStringLiteral("play")));
        QVERIFY2(m_disc->readEnd() > 8 * FramesPerSecond, "the disc was not read ahead");

        // The listener would hear past the read-ahead while the drive is stuck: the sound runs
        // dry there and the position waits, rather than silence played in place of the disc.
        m_disc->setReadDelay(StuckMs);
        m_sound->advanceFrames(1000);
        QTRY_VERIFY(m_disc->isReading());
        QTRY_COMPARE(frame(), m_disc->readEnd());
        QVERIFY(frame() < 1000);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);

        m_disc->setReadDelay(0);
        m_disc->release();
        settle();
        QCOMPARE(frame(), 1000);
        QCOMPARE(m_sound->streamCount(), 1);
        verifyStream(0, Long, 0); // every frame once, in order: one alignment from the first
    }

    void aPausedDiscLeavesTheDriveAloneAndResumesFromItsBuffer()
    {
        openDisc(Long);
        QVERIFY(perform(QStringLiteral("play +10 pause")));
        QVERIFY(!m_player->isReading());
        const int reads = m_disc->readsFinished();
        const int readEnd = m_disc->readEnd();
        QVERIFY2(readEnd - frame() >= DiscReader::BufferFrames - DiscReader::RefillFrames,
            "the buffer was not filled");
        QVERIFY2(readEnd - frame() <= DiscReader::BufferFrames + 30, "read past the buffer");
        QTest::qWait(300);
        QCOMPARE(m_disc->readsFinished(), reads);

        // The drive is stuck on its next read: the resumed disc plays on from the buffer.
        m_disc->setReadDelay(StuckMs);
        QVERIFY(took([this] { m_player->pause(); }) < ResponsiveMs);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        m_sound->advanceFrames(300);
        m_sound->waitForEngine();
        QCOMPARE(frame(), 310);
        QCOMPARE(m_sound->streamCount(), 1);
        verifyStream(0, Long, 0);
    }

    void aFailedChangeOfDriveLeavesTheDeviceOpenWithoutADisc()
    {
        // The new drive cannot be opened, nor the old one again (a USB drive pulled): the
        // device stays open, with no disc, for every later call.
        m_disc = std::make_shared<FakeDisc>(Plain);
        m_sound = std::make_shared<FakeOutputControl>();
        DeviceParts parts = fakeParts(m_disc, m_sound);
        parts.openDrive = [open = parts.openDrive, disc = m_disc](
                              const QString &name, QString *error) -> std::unique_ptr<CdDrive> {
            if (name != QLatin1String("here") || disc->toc().isEmpty()) {
                *error = QStringLiteral("No such drive");
                return nullptr;
            }
            return open(name, error);
        };
        m_player = std::make_unique<TMediaPlayer>(QStringLiteral("here"), parts);
        m_player->open();
        QVERIFY(perform(QStringLiteral("play +10")));

        m_disc->remove();
        m_player->setFileName(QStringLiteral("elsewhere"));
        QVERIFY_THROWS_EXCEPTION(DeviceError, m_player->open());
        m_player->setFileName(QStringLiteral("here"));
        QVERIFY_THROWS_EXCEPTION(DeviceError, m_player->open());
        QVERIFY(m_player->isOpen());
        QCOMPARE(m_player->mode(), TMediaPlayer::mpOpen);
        QCOMPARE(m_player->tracks(), 0);
        QCOMPARE(m_player->position(), 0u);
        m_player->stop();
        m_player->rewind();
        QCOMPARE(m_player->error(), int(NoDiscError));

        m_disc->insert(Plain);
        m_player->open();
        QCOMPARE(m_player->tracks(), Plain.trackCount());
    }

    void openGivesUpWaitingForASlowDrive()
    {
        makePlayer(Plain);
        m_disc->holdNextOpen(5000);
        QElapsedTimer opening;
        opening.start();
        m_player->open();
        QVERIFY(opening.elapsed() < OpenGivesUpMs);
        QVERIFY2(m_disc->isOpening(), "the drive answered before open() gave up");
        QCOMPARE(m_player->mode(), TMediaPlayer::mpOpen);
        QCOMPARE(m_player->tracks(), 0);

        QSignalSpy changed(m_player.get(), &TMediaPlayer::changed);
        m_disc->release(); // the drive answers at last
        QTRY_COMPARE_WITH_TIMEOUT(m_player->tracks(), Plain.trackCount(), 1000);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        QTRY_VERIFY(!changed.isEmpty());
        QVERIFY(perform(QStringLiteral("play +10")));
        QCOMPARE(frame(), 10);
    }

    void closeLetsGoOfTheDriveItIsIn_data()
    {
        QTest::addColumn<QString>("stuckIn");
        QTest::newRow("stuck in opening") << QStringLiteral("open");
        QTest::newRow("stuck in a read") << QStringLiteral("read");
        QTest::newRow("between two reads") << QString();
    }

    // A drive may take seconds over a request that nothing cancels: close() does not wait for a
    // thread inside one. The thread ends once the drive answers, on what it shares with the
    // device (the sanitizer build sees any use of what close() freed).
    void closeLetsGoOfTheDriveItIsIn()
    {
        QFETCH(QString, stuckIn);
        if (stuckIn == QLatin1String("open")) {
            makePlayer(Plain);
            m_disc->holdNextOpen(StuckMs);
            m_player->open(); // gives up waiting for the drive's first answer
            QVERIFY(m_disc->isOpening());
        } else if (stuckIn == QLatin1String("read")) {
            openDisc(Plain, [this] { m_disc->setReadDelay(StuckMs); });
            m_player->play();
            QTRY_VERIFY(m_disc->isReading());
        } else {
            openDisc(Plain);
            QVERIFY(perform(QStringLiteral("play +10")));
        }
        const auto held = [this] { return m_disc->isOpening() || m_disc->isReading(); };

        m_player->close();
        QVERIFY(!m_player->isOpen());
        QCOMPARE(held(), !stuckIn.isEmpty());
        QCOMPARE(driveThreadsLeft(), stuckIn.isEmpty() ? 0 : 1);

        m_disc->setReadDelay(0);
        m_disc->release(); // the drive answers at last
        QTRY_COMPARE(driveThreadsLeft(), 0);
        QVERIFY(!held());

        // The device opens anew on the same drive.
        m_player->open();
        QCOMPARE(m_player->tracks(), Plain.trackCount());
    }
};

QTEST_GUILESS_MAIN(TestPlaybackEngine)
#include "tst_playbackengine.moc"
