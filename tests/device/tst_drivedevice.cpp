// SPDX-License-Identifier: GPL-3.0-or-later
// The CD audio device on a drive: TMediaPlayer playing /dev/sr0, emulated with umockdev from the
// generated images, into the test sound server's sink; what the drive was asked, from its log.

#include "emulateddrive.h"
#include "exactsink.h"
#include "sinkrecorder.h"
#include "soundcheck.h"
#include "tmediaplayer.h"
#include "tmsf.h"

#include <QElapsedTimer>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {
const QString DiscDir = QStringLiteral(SPINDECK_DISC_DIR);
constexpr int SoundDeadlineMs = 5000;
constexpr int BytesPerSample = 4; // 16-bit stereo
// The most frames the player asks of the drive at once: how far beside a scratch the frames its
// failed reads held may lie.
constexpr int PacketFrames = 25;
// How much later than its length after Play a disc may end: the sound server's own buffer, and
// the poll that sees the end.
constexpr int EndSlackMs = 1500;
// The sanitized build runs several times slower: the disc watch's open of a disc put back is
// held to the plain build's pace only there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

QString image(const char *name)
{
    return DiscDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".cue");
}

/// Where `heard` (a recording) lines up with `disc` (the disc's audio as it should sound): the
/// byte offsets of the first sound in each, or -1 when the recording holds sound not on the disc.
std::pair<qsizetype, qsizetype> alignment(const QByteArray &heard, const QByteArray &disc)
{
    qsizetype start = 0;
    while (start + BytesPerSample <= heard.size()
        && heard.mid(start, BytesPerSample) == QByteArray(BytesPerSample, '\0'))
        start += BytesPerSample;
    constexpr qsizetype Probe = 1024;
    if (start + Probe > heard.size())
        return {-1, -1};
    return {start, disc.indexOf(QByteArrayView(heard).sliced(start, Probe))};
}

/// Whether every stretch of `ms` from `from` on in `pcm` holds sound.
bool soundsThroughout(const QByteArray &pcm, qsizetype from, int ms)
{
    const qsizetype window = qsizetype(SampleRate) * ms / 1000 * BytesPerSample;
    for (qsizetype at = from; at + window <= pcm.size(); at += window) {
        if (judgeSound(pcm.mid(at, window), {}).kind == SoundVerdict::Silence)
            return false;
    }
    return true;
}
/// Where `length` bytes of `heard` from `start` first differ from `want` from `onDisc`, and what
/// was heard there instead (silence, or the disc from elsewhere); empty when they are equal.
QString difference(const QByteArray &heard, qsizetype start, const QByteArray &want,
    qsizetype onDisc, qsizetype length)
{
    qsizetype at = 0;
    while (at < length && heard.at(start + at) == want.at(onDisc + at))
        ++at;
    if (at == length)
        return {};
    const qsizetype from = (start + at) / BytesPerSample * BytesPerSample;
    qsizetype silent = from;
    while (silent + BytesPerSample <= heard.size()
        && heard.mid(silent, BytesPerSample) == QByteArray(BytesPerSample, '\0'))
        silent += BytesPerSample;
    const qsizetype resumed = silent + 1024 <= heard.size()
        ? want.indexOf(QByteArrayView(heard).sliced(silent, 1024))
        : -1;
    return QStringLiteral("the sound differs from the disc at frame %1: %2 ms of digital silence, "
                          "then %3")
        .arg((onDisc + at) / BytesPerFrame)
        .arg((silent - from) / BytesPerSample * 1000 / SampleRate)
        .arg(resumed < 0 ? QStringLiteral("sound not on the disc")
                         : QStringLiteral("the disc's byte %1 (frame %2)")
                               .arg(resumed)
                               .arg(resumed / BytesPerFrame));
}

/// The largest step between two samples of a channel in `pcm`'s bytes [from, to).
int largestStep(const QByteArray &pcm, qsizetype from, qsizetype to)
{
    int step = 0;
    for (qsizetype at = std::max<qsizetype>(from, 0) + BytesPerSample;
         at + BytesPerSample <= std::min(to, pcm.size()); at += 2) {
        const int now = qFromLittleEndian<qint16>(pcm.constData() + at);
        const int before = qFromLittleEndian<qint16>(pcm.constData() + at - BytesPerSample);
        step = std::max(step, std::abs(now - before));
    }
    return step;
}

/// Ends a test that compares the recording with the disc byte for byte where the sink cannot
/// give bytes back.
#define REQUIRE_BYTE_EXACT_SINK()                                                                  \
    do {                                                                                           \
        if (qgetenv("SERVICES_SOUND_SERVER") == "pipewire")                                        \
            QSKIP("PipeWire's null sink runs at 48 kHz in floats: its recording is resampled");    \
    } while (false)
} // namespace

class TestDriveDevice : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EmulatedDrive> m_drive;
    std::unique_ptr<TMediaPlayer> m_player;
    std::unique_ptr<SinkRecorder> m_recorder;

    void openDrive()
    {
        m_player = std::make_unique<TMediaPlayer>(m_drive->devicePath());
        m_player->componentLoaded();
        QVERIFY(m_player->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(m_player->tracks() > 0, SoundDeadlineMs);
    }
    bool stopped() const { return m_player->mode() == TMediaPlayer::mpStopped; }

private slots:
    void initTestCase()
    {
        QString why;
        if (!EmulatedDrive::available(&why))
            QFAIL(qPrintable(why));
        REQUIRE_TEST_SINK();
    }

    void init()
    {
        m_drive = std::make_unique<EmulatedDrive>();
        m_recorder = std::make_unique<SinkRecorder>();
        QVERIFY(m_recorder->start());
    }

    void cleanup()
    {
        m_player.reset();
        m_recorder.reset();
        m_drive.reset();
    }

    // The disc from its first frame to its last, through the sink: every frame in its place and
    // as on the disc, a scratch's bad frames silent, fading in and out with no step at their
    // edges larger than twice the music's own largest. A drive fails a scratch as slowly as it
    // likes: the scratch costs about its own length all the same, the good frames beside it
    // given up only while a failed read would hold the sound. The drive is read only to play,
    // each frame once.
    void everyFrameAsOnTheDiscButTheScratch_data()
    {
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("failureMs");
        QTest::addColumn<int>("silentAtMostMs"); ///< -1: exactly the scratch's frames
        QTest::newRow("a clean disc") << 0 << 0 << -1;
        QTest::newRow("unreadable frames are silence") << -1 << 0 << -1;
        QTest::newRow("a read that fails once costs nothing") << 1 << 0 << -1;
        QTest::newRow("failed reads of 0.25 s") << -1 << 250 << 800;
        QTest::newRow("failed reads of 1 s") << -1 << 1000 << 1200;
    }
    void everyFrameAsOnTheDiscButTheScratch()
    {
        REQUIRE_BYTE_EXACT_SINK();
        QFETCH(int, times);
        QFETCH(int, failureMs);
        QFETCH(int, silentAtMostMs);
        constexpr int First = 300;
        constexpr int Last = 329; // 30 frames: 0.4 s
        QVERIFY(m_drive->insert(image("chords")));
        if (times != 0)
            m_drive->failReads(First, Last, times);
        m_drive->setFailureLatency(failureMs);
        openDrive();
        const EmulatedDisc disc = m_drive->disc();
        const QByteArray clean = disc.frames(0, disc.leadOut());
        QByteArray want = clean;
        if (times < 0)
            want.replace(qsizetype(First) * BytesPerFrame,
                qsizetype(Last - First + 1) * BytesPerFrame,
                QByteArray(qsizetype(Last - First + 1) * BytesPerFrame, '\0'));
        QTest::qWait(500);
        QCOMPARE(m_drive->readsBetween(0, EmulatedDrive::now()), 0);

        const qsizetype mark = m_recorder->size();
        const qint64 played = EmulatedDrive::now();
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(stopped(), 120000);
        const qint64 ended = EmulatedDrive::now();
        // On time: the disc's length, and what the sound server holds before it plays.
        const qint64 late = ended - played - qint64(disc.leadOut()) * 1000 / FramesPerSecond;
        qInfo("the disc ended %lld ms after its length", late);
        QVERIFY2(late <= EndSlackMs, qPrintable(QString::number(late)));
        // The sink's monitor hands the recorder what was played some time after it played.
        const auto recordedWhole = [&] {
            const QByteArray sofar = m_recorder->since(mark);
            const auto [from, at] = alignment(sofar, want);
            return at >= 0 && sofar.size() - from >= want.size() - at - BytesPerFrame;
        };
        QTRY_VERIFY_WITH_TIMEOUT(recordedWhole(), 5000);
        const QByteArray heard = m_recorder->since(mark);
        const auto [start, onDisc] = alignment(heard, want);
        QVERIFY2(onDisc >= 0, "the recording holds sound that is not on the disc");
        QVERIFY2(onDisc / BytesPerSample <= SampleRate / 50, qPrintable(QString::number(onDisc)));
        const qsizetype length = std::min(heard.size() - start, want.size() - onDisc);
        QVERIFY(length >= want.size() - onDisc - BytesPerFrame);
        const qsizetype shift = start - onDisc;
        const int musicStep = largestStep(clean, 0, clean.size());
        if (times < 0) {
            const int edgeStep
                = largestStep(heard, qsizetype(First - 2 * PacketFrames) * BytesPerFrame + shift,
                    qsizetype(Last + 3 * PacketFrames) * BytesPerFrame + shift);
            qInfo(
                "the largest step about the scratch: %d, the music's own: %d", edgeStep, musicStep);
            QVERIFY2(edgeStep <= 2 * musicStep, qPrintable(QString::number(edgeStep)));
        }
        if (silentAtMostMs < 0) {
            // The silence fades out and in inside its first and last frames.
            for (const int frame : {First, Last}) {
                const qsizetype at = qsizetype(frame) * BytesPerFrame;
                const QByteArray got = heard.mid(at + shift, BytesPerFrame);
                if (times < 0 && fadedSilence(got))
                    want.replace(at, BytesPerFrame, got);
            }
            const QString differs = difference(heard, start, want, onDisc, length);
            QVERIFY2(differs.isEmpty(), qPrintable(differs));
        } else {
            // One alignment throughout: each frame of the disc is heard in its place, as on the
            // disc or silent, and silent only about the scratch.
            const QByteArray silentFrame(BytesPerFrame, '\0');
            int silent = 0;
            for (int frame = int(onDisc / BytesPerFrame) + 1; frame < disc.leadOut()
                 && qsizetype(frame + 1) * BytesPerFrame + shift <= heard.size();
                 ++frame) {
                const qsizetype at = qsizetype(frame) * BytesPerFrame;
                const QByteArray got = heard.mid(at + shift, BytesPerFrame);
                if (got == want.mid(at, BytesPerFrame))
                    continue;
                QVERIFY2(got == silentFrame || fadedSilence(got),
                    qPrintable(
                        QStringLiteral("frame %1 is neither the disc nor silence").arg(frame)));
                QVERIFY2(frame >= First - PacketFrames && frame <= Last + 2 * PacketFrames,
                    qPrintable(
                        QStringLiteral("frame %1 is silent, far from the scratch").arg(frame)));
                ++silent;
            }
            const int silentMs = (silent + Last - First + 1) * 1000 / FramesPerSecond;
            qInfo("the scratch cost %d ms of silence", silentMs);
            QVERIFY2(silentMs <= silentAtMostMs, qPrintable(QString::number(silentMs)));
        }
        int framesRead = 0;
        for (const EmulatedDrive::Command &read : m_drive->commands("READ CD"))
            framesRead += read.count;
        qInfo("frames read per frame of the disc: %.3f", double(framesRead) / disc.leadOut());
        // About once, a scratch's narrowing down included.
        QVERIFY2(framesRead <= disc.leadOut() * (times == 0 ? 115 : 125) / 100,
            qPrintable(QString::number(framesRead)));
        // The disc has ended: the drive is left alone until the next play.
        QTest::qWait(1000);
        QCOMPARE(m_drive->readsBetween(ended, EmulatedDrive::now()), 0);
    }

    // A track that fails everywhere, each failed read taking far longer than the sound it would
    // bring: the sound keeps time through it, silent, the next track is heard when it is due,
    // and the disc ends on time.
    void aTrackFailingSlowlyKeepsTime_data()
    {
        QTest::addColumn<int>("failureMs");
        QTest::newRow("2 s a failed read") << 2000;
        QTest::newRow("5 s a failed read") << 5000;
    }
    void aTrackFailingSlowlyKeepsTime()
    {
        QFETCH(int, failureMs);
        QVERIFY(m_drive->insert(image("tones")));
        const EmulatedDisc disc = m_drive->disc();
        QVERIFY(disc.tracks().size() >= 3);
        const int second = disc.tracks().at(1).start;
        const int third = disc.tracks().at(2).start;
        m_drive->failReads(second, third - 1);
        m_drive->setFailureLatency(failureMs);
        openDrive();
        const qsizetype mark = m_recorder->size();
        const qint64 played = EmulatedDrive::now();
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(stopped(), 120000);
        const qint64 late
            = EmulatedDrive::now() - played - qint64(disc.leadOut()) * 1000 / FramesPerSecond;
        const QByteArray heard = m_recorder->since(mark);

        qsizetype start = 0;
        while (start + BytesPerSample <= heard.size()
            && heard.mid(start, BytesPerSample) == QByteArray(BytesPerSample, '\0'))
            start += BytesPerSample;
        constexpr qsizetype Window = qsizetype(SampleRate) / 20 * BytesPerSample; // 50 ms
        const QList<double> tones = {400, 500, 630, 800};
        qsizetype at = start;
        while (at + Window <= heard.size()) {
            const SoundVerdict verdict = judgeSound(heard.mid(at, Window), tones);
            if (verdict.kind == SoundVerdict::Tone && verdict.frequency == 630)
                break;
            at += Window;
        }
        QVERIFY2(at + Window <= heard.size(), "the third track was never heard");
        const qint64 thirdMs = (at - start) / BytesPerSample * 1000 / SampleRate;
        const qint64 dueMs = qint64(third) * 1000 / FramesPerSecond;
        int framesRead = 0;
        for (const EmulatedDrive::Command &read : m_drive->commands("READ CD"))
            framesRead += read.count;
        qInfo("the third track heard %lld ms after its time, the disc ended %lld ms after its "
              "length, %.3f frames read per frame",
            thirdMs - dueMs, late, double(framesRead) / disc.leadOut());
        // Late by less than a failed read, with room for a loaded machine's sound server.
        QVERIFY2(thirdMs - dueMs <= qint64(300) && thirdMs - dueMs >= qint64(-50),
            qPrintable(QString::number(thirdMs - dueMs)));
        QVERIFY2(late <= EndSlackMs, qPrintable(QString::number(late)));
    }

    // Soft damage on a drive with C2 error pointers, heard at a sink that never rewinds: what a
    // second read mends is heard as on the disc; what stays flagged is concealed, far below the
    // music and never as silence; the rest of the disc exact, in one timeline.
    void softDamageConcealed_data()
    {
        QTest::addColumn<int>("every"); // samples damaged: p % every < run
        QTest::addColumn<int>("run");
        QTest::addColumn<int>("times"); // reads that come back damaged; -1: every one
        QTest::addColumn<bool>("c2");
        QTest::addColumn<double>("atMostDb"); // the error over the damage; 0: none at all
        QTest::newRow("a tenth of the samples, flagged for good") << 10 << 1 << -1 << true << -25.0;
        QTest::newRow("mended by a second read") << 10 << 1 << 1 << true << 0.0;
        QTest::newRow("no damage, a drive without error pointers") << 0 << 0 << 0 << false << 0.0;
    }
    void softDamageConcealed()
    {
        REQUIRE_BYTE_EXACT_SINK();
        QFETCH(int, every);
        QFETCH(int, run);
        QFETCH(int, times);
        QFETCH(bool, c2);
        QFETCH(double, atMostDb);
        constexpr int First = 300;
        constexpr int Last = 329; // 30 frames: 0.4 s
        m_recorder.reset();
        const ExactSink sink;
        QVERIFY(sink.isLoaded());
        SinkRecorder recorder;
        QVERIFY(recorder.start(ExactSink::name()));
        QVERIFY(m_drive->insert(image("chords")));
        m_drive->setC2Supported(c2);
        if (every > 0)
            m_drive->damageSamples(First, Last, every, run, times);
        openDrive();
        const EmulatedDisc disc = m_drive->disc();
        const QByteArray want = disc.frames(0, disc.leadOut());

        const qsizetype mark = recorder.size();
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(stopped(), 120000);
        m_player.reset(); // its stream ends before the sink goes
        const QByteArray heard = recorder.since(mark);
        const auto [start, onDisc] = alignment(heard, want);
        QVERIFY2(onDisc >= 0, "the recording holds sound that is not on the disc");
        const qsizetype shift = start - onDisc;
        const qsizetype damageFrom = qsizetype(First) * BytesPerFrame;
        const qsizetype damageTo = qsizetype(Last + 1) * BytesPerFrame;
        QVERIFY(heard.size() >= want.size() + shift - BytesPerFrame);
        // Exact but for the damage, in one timeline, to the disc's end.
        QByteArray patched = want;
        patched.replace(damageFrom, damageTo - damageFrom,
            heard.mid(damageFrom + shift, damageTo - damageFrom));
        const qsizetype length = std::min(heard.size() - start, want.size() - onDisc);
        QVERIFY(length >= want.size() - onDisc - BytesPerFrame);
        const QString differs = difference(heard, start, patched, onDisc, length);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));

        double music = 0;
        double error = 0;
        int silentRun = 0;
        int longestSilence = 0;
        for (qsizetype at = damageFrom; at < damageTo; at += 2) {
            const int got = qFromLittleEndian<qint16>(heard.constData() + at + shift);
            const int was = qFromLittleEndian<qint16>(want.constData() + at);
            music += double(was) * was;
            error += double(got - was) * (got - was);
            silentRun = got == 0 ? silentRun + 1 : 0;
            longestSilence = std::max(longestSilence, silentRun);
        }
        const double errorDb = 10 * std::log10(std::max(error, 1e-9) / music);
        qInfo("the error heard over the damage: %.1f dB of the music", errorDb);
        if (atMostDb == 0)
            QCOMPARE(error, 0.0);
        else
            QVERIFY2(errorDb <= atMostDb, qPrintable(QString::number(errorDb)));
        // Never silence: no 1 ms of zeros in a row on a channel.
        QVERIFY2(
            longestSilence < 2 * SampleRate / 1000, qPrintable(QString::number(longestSilence)));
        if (every == 0) {
            int framesRead = 0;
            for (const EmulatedDrive::Command &read : m_drive->commands("READ CD"))
                framesRead += read.count;
            QVERIFY2(
                framesRead <= disc.leadOut() * 115 / 100, qPrintable(QString::number(framesRead)));
        }
    }

    void speedAskedBeforePlayingAtMostEightTimes()
    {
        QVERIFY(m_drive->insert(image("tones")));
        openDrive();
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(m_drive->firstReadMs() >= 0, SoundDeadlineMs);
        const QList<int> speeds = m_drive->speedsAsked();
        QVERIFY(!speeds.isEmpty());
        const QList<EmulatedDrive::Command> asked
            = m_drive->commands("CDROM_SELECT_SPEED") + m_drive->commands("SET CD SPEED");
        QVERIFY(!asked.isEmpty() && asked.constFirst().ms <= m_drive->firstReadMs());
        for (int speed : speeds)
            QVERIFY2(speed >= 1 && speed <= 8, qPrintable(QString::number(speed)));
    }

    // A drive that has spun down takes seconds over its first read: the player knows the disc at
    // once all the same, having read none of its audio, and sounds once the drive is up.
    void aDriveSpinningUpHoldsTheFirstSoundNotTheDisc()
    {
        QVERIFY(m_drive->insert(image("tones")));
        m_drive->stallNextRead(4000);
        m_player = std::make_unique<TMediaPlayer>(m_drive->devicePath());
        m_player->componentLoaded();
        // Known from its table alone, however long the watch takes on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_player->tracks(), m_drive->disc().tracks().size(), SoundDeadlineMs);
        QCOMPARE(m_drive->readsBetween(0, EmulatedDrive::now()), 0);
        const qsizetype mark = m_recorder->size();
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder->size() - mark > qsizetype(SampleRate) * BytesPerSample
                && judgeSound(m_recorder->since(mark), {}).kind != SoundVerdict::Silence,
            SoundDeadlineMs + 4000);
        // What held the sound was the drive's first read, the one that spun it up.
        const QList<EmulatedDrive::Command> reads = m_drive->commands("READ CD");
        QVERIFY(!reads.isEmpty());
        QCOMPARE(reads.constFirst().delayMs, 4000);
    }

    void ejectOpensTheTrayAndADiscPutBackIsSeenWithinASecond()
    {
        QVERIFY(m_drive->insert(image("tones")));
        openDrive();
        QVERIFY(m_player->canEject());
        // From before the eject: udev tells of the open tray at once, and the watch may look
        // before this thread sees the tray open.
        const qint64 ejected = EmulatedDrive::now();
        m_player->eject();
        // The disc is gone at once; the door opens after the read in hand, off the command's path.
        QCOMPARE(m_player->tracks(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_drive->ejects(), 1, SoundDeadlineMs);
        QVERIFY(m_drive->trayOpen());

        // Put back once the drive has been looked at with its tray open, as a hand would: the
        // same disc out and in between two looks is no change to be seen.
        // (The watch's look ends with the table asked for, in vain with the tray open.)
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_drive->commands("CDROMREADTOCHDR", ejected).isEmpty(), SoundDeadlineMs);

        QElapsedTimer seen;
        seen.start();
        m_drive->putBack();
        // The drive is looked at once a second; the rest is the table's reading, under load.
        QTRY_VERIFY_WITH_TIMEOUT(m_player->tracks() == 4, Sanitized ? 8000 : 1500);
        qInfo("disc put back seen after %lld ms", seen.elapsed());
    }

    void enhancedDiscStopsAtItsLastAudioFrame()
    {
        QVERIFY(m_drive->insert(image("enhanced"), true));
        openDrive();
        QCOMPARE(m_player->tracks(), 3);
        m_player->next(); // to track 2, the last audio
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(stopped(), 30000);
        const int end = m_drive->disc().audioEnd();
        QCOMPARE(m_player->positionFrame(), end);
        // The last audio track at full length, not the data track at 0:00.
        const std::uint32_t at = m_player->position();
        QCOMPARE(tmsfTrack(at), 2);
        const int length = end - m_drive->disc().tracks().at(1).start;
        QCOMPARE(tmsfMinutes(at) * 60 + tmsfSeconds(at), length / FramesPerSecond);
        // Nothing of the gap between the sessions was asked for.
        QString intoTheGap;
        for (const EmulatedDrive::Command &read : m_drive->commands("READ CD")) {
            if (read.frame + read.count > end && read.frame < m_drive->disc().lastSessionStart())
                intoTheGap
                    += QStringLiteral("frame %1 (%2 frames) ").arg(read.frame).arg(read.count);
        }
        QVERIFY2(intoTheGap.isEmpty(),
            qPrintable(intoTheGap + QStringLiteral("audio ends at %1").arg(end)));
    }

    void pausedTheDriveIsLeftAlone()
    {
        QVERIFY(m_drive->insert(image("longchords")));
        openDrive();
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(m_player->positionFrame() >= FramesPerSecond, SoundDeadlineMs);
        m_player->pause();
        const qint64 paused = EmulatedDrive::now();
        QTest::qWait(12000);
        QCOMPARE(m_drive->readsBetween(paused + 4000, paused + 12000), 0);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPaused);
    }

    void twoStallsInATrackLeaveNoGap()
    {
        REQUIRE_BYTE_EXACT_SINK();
        QVERIFY(m_drive->insert(image("longchords")));
        // Well past the first fill of the buffer (750 frames).
        m_drive->stallReads(1500, 1500, 3000);
        m_drive->stallReads(2200, 2200, 3000);
        openDrive();
        const EmulatedDisc disc = m_drive->disc();
        const qsizetype mark = m_recorder->size();
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(
            m_player->positionFrame() >= disc.tracks().at(1).start || stopped(), 90000);
        const QByteArray want = disc.frames(0, disc.tracks().at(1).start);
        const auto [start, onDisc] = alignment(m_recorder->since(mark), want);
        QVERIFY(onDisc >= 0);
        // The position runs ahead of what the sink's monitor has handed the recorder yet.
        const qsizetype length = want.size() - onDisc;
        QTRY_VERIFY(m_recorder->size() - mark >= start + length);
        m_player->stop();
        const QByteArray heard = m_recorder->since(mark);
        QVERIFY(soundsThroughout(heard.left(start + length), start, 100));
        const QString differs = difference(heard, start, want, onDisc, length);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }

    void resumedDiscPlaysOnThoughTheDriveStalls()
    {
        REQUIRE_BYTE_EXACT_SINK();
        QVERIFY(m_drive->insert(image("longchords")));
        openDrive();
        m_player->play();
        // Paused with the buffer full: the next read comes once the sound has taken some of it.
        QTRY_VERIFY_WITH_TIMEOUT(m_player->positionFrame() >= 14 * FramesPerSecond, 30000);
        m_player->pause();
        QTest::qWait(1000);
        m_drive->stallNextRead(3000);
        const qsizetype mark = m_recorder->size();
        m_player->pause(); // resumes
        QTRY_VERIFY_WITH_TIMEOUT(m_player->positionFrame() >= 22 * FramesPerSecond, 30000);
        const QByteArray heard = m_recorder->since(mark);
        const auto [start, onDisc]
            = alignment(heard, m_drive->disc().frames(0, 30 * FramesPerSecond));
        QVERIFY(onDisc >= 0);
        QVERIFY(soundsThroughout(heard, start, 100));
    }
};

QTEST_GUILESS_MAIN(TestDriveDevice)
#include "tst_drivedevice.moc"
