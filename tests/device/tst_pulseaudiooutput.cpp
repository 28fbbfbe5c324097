// SPDX-License-Identifier: GPL-3.0-or-later
// The PulseAudio output against real sound servers: the test sound server (sink cdsink, whose
// monitor is recorded and compared sample by sample with what was pushed), and private servers
// of the test's own, missing, mute or killed while playing.
//
// The test plays the engine's part: it writes only when the output wakes it.

#include "applicationid.h"
#include "exactsink.h"
#include "framecount.h"
#include "mutesocket.h"
#include "pulseaudiooutput.h"
#include "sinkrecorder.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace {
constexpr qint64 FramesPerMs = 44100 / 1000;
constexpr int BytesPerFrame = 4;
// Time for the server and the recorder to show a change.
constexpr int DeadlineMs = 5000;
// A call that must not wait for the server returns well within the 1.5 s the output gives the
// server to answer. The margin is for a loaded machine, where the first call also loads the
// client library.
constexpr qint64 NoWaitMs = 500;
// The recorder asks for 10 ms, so the null sink mixes up to 10 ms ahead and hands that to its
// monitor at once: the monitor holds back only what the sink's latency says may still change,
// and the null sink reports none while it mixes. A stream that starts or is uncorked makes the
// sink take back what it mixed ahead and mix again with the stream in it; the monitor cannot
// take back what it handed on, so it misses up to that much of the stream's first sound (paplay
// as well: 279-441 frames here), and still shows what was mixed ahead of a cork, which the
// server took back into the stream. A loudspeaker loses nothing.
constexpr qint64 MonitorMixAheadFrames = 441;
constexpr qint64 MonitorSlackFrames = 2 * MonitorMixAheadFrames;
// How far the heard position may be from the sound: tens of ms.
constexpr qint64 MaxPositionErrorMs = 50;

QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(DeadlineMs) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QJsonArray pactlList(const QString &what)
{
    return QJsonDocument::fromJson(
        runTool(QStringLiteral("pactl"),
            {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"), what}))
        .array();
}

/// This process's stream as the desktop's volume control sees it; empty when there is none.
QJsonObject ourSinkInput()
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (const auto &input : pactlList(QStringLiteral("sink-inputs"))) {
        const QJsonObject props = input[QLatin1String("properties")].toObject();
        if (props[QLatin1String("application.process.id")].toString() == pid)
            return input.toObject();
    }
    return {};
}

QString streamProperty(const QJsonObject &sinkInput, const char *key)
{
    return sinkInput[QLatin1String("properties")][QLatin1String(key)].toString();
}

/// The volume of each channel, as "37%".
QStringList volumes(const QJsonObject &sinkInput)
{
    QStringList result;
    const QJsonObject channels = sinkInput[QLatin1String("volume")].toObject();
    for (const auto &channel : channels)
        result.append(channel[QLatin1String("value_percent")].toString());
    return result;
}

bool setVolume(const QJsonObject &sinkInput, const QString &percent)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        {QStringLiteral("set-sink-input-volume"),
            QString::number(sinkInput[QLatin1String("index")].toInteger()), percent});
    return pactl.waitForFinished(DeadlineMs) && pactl.exitCode() == 0;
}

bool serverLoads(const char *module)
{
    for (const auto &loaded : pactlList(QStringLiteral("modules")))
        if (loaded[QLatin1String("name")].toString() == QLatin1String(module))
            return true;
    return false;
}

bool onPipeWire()
{
    return runTool(QStringLiteral("pactl"), {QStringLiteral("info")}).contains("PipeWire");
}

/// Plays the engine's part: writes the test signal whenever the output wakes it, and nothing
/// otherwise.
class Feeder : public QObject
{
public:
    explicit Feeder(const QString &server = {})
        : m_output(PulseAudioOutput::Identity(), server)
    {
        m_output.setWakeUp([this] {
            ++m_wakeUps;
            QMetaObject::invokeMethod(
                this, [this] { feed(); }, Qt::QueuedConnection);
        });
    }

    PulseAudioOutput &output() { return m_output; }

    /// Starts a stream and returns at once, as the engine does; false when it failed at once.
    bool begin()
    {
        m_next = 0;
        m_sawFailure = false;
        if (!m_output.start())
            return false;
        feed();
        return true;
    }
    /// Starts a stream and waits until it is ready: false when it failed.
    bool start()
    {
        return begin()
            && QTest::qWaitFor([this] { return m_output.ready() || m_output.failed(); }, DeadlineMs)
            && m_output.ready() && !m_output.failed();
    }

    /// Frames written so far.
    qint64 written() const { return m_next; }
    /// Frames the output says have been heard.
    qint64 heard() const { return m_next - m_output.queuedBytes() / BytesPerFrame; }
    int wakeUps() const { return m_wakeUps; }
    /// Whether a wake-up found the output failed.
    bool sawFailure() const { return m_sawFailure; }

private:
    void feed()
    {
        if (m_output.failed()) {
            m_sawFailure = true;
            return;
        }
        // As the engine does: as much as the output takes, until it takes less than offered.
        constexpr qint64 Chunk = 100 * FramesPerMs * BytesPerFrame;
        for (qint64 taken = Chunk; taken == Chunk;) {
            QList<qint16> samples(Chunk / BytesPerFrame * 2);
            for (qsizetype i = 0; i < samples.size() / 2; ++i) {
                samples[2 * i] = countLeft(m_next + i);
                samples[2 * i + 1] = countRight(m_next + i);
            }
            taken = m_output.write(reinterpret_cast<const char *>(samples.constData()), Chunk);
            m_next += taken / BytesPerFrame;
        }
    }

    PulseAudioOutput m_output;
    qint64 m_next = 0;
    std::atomic<int> m_wakeUps = 0;
    bool m_sawFailure = false;
};

/// A PulseAudio server of the test's own, with a null sink, in a runtime folder of its own.
class PrivateServer
{
public:
    PrivateServer()
    {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (pulseaudio.isEmpty() || !m_runtime.isValid())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("HOME"), m_runtime.path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        // The run's own server holds the sound server's name on the session bus.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        m_process.start(pulseaudio,
            {QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                QStringLiteral("--log-target=file:") + m_runtime.filePath(QStringLiteral("log")),
                QStringLiteral("--load=module-null-sink sink_name=private"),
                QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1")});
    }
    ~PrivateServer() { kill(); }

    /// Waits until it takes clients.
    bool waitUntilUp()
    {
        QDeadlineTimer deadline(DeadlineMs);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            Feeder probe(address());
            if (probe.start())
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    QString address() const
    {
        return QStringLiteral("unix:") + m_runtime.filePath(QStringLiteral("pulse/native"));
    }
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(DeadlineMs);
    }

private:
    QTemporaryDir m_runtime;
    QProcess m_process;
};

} // namespace

class TestPulseAudioOutput : public QObject
{
    Q_OBJECT

private slots:
    void withoutServer_data();
    void withoutServer();
    void showsItsNames();
    void playsEverySampleFromTheStart();
    void pauseStopsTheSoundAndResumeGoesOn_data();
    void pauseStopsTheSoundAndResumeGoesOn();
    void stopEndsTheStreamAndStartBeginsAfresh();
    void burstOfCommandsMakesNoStreamEach();
    void keepsTheUsersVolume();
    void serverKilledWhilePlaying();

private:
    std::unique_ptr<SinkRecorder> startRecording(const QString &sink = SinkRecorder::defaultSink());
};

std::unique_ptr<SinkRecorder> TestPulseAudioOutput::startRecording(const QString &sink)
{
    auto recorder = std::make_unique<SinkRecorder>();
    if (!recorder->start(sink))
        return {};
    return recorder;
}

void TestPulseAudioOutput::withoutServer_data()
{
    QTest::addColumn<bool>("socketAnswers");
    // Nothing at the address fails at once; a socket that takes the connection and never
    // answers (a hung server) fails in the background after a bounded wait, and start() never
    // waits for it.
    QTest::newRow("no socket") << false;
    QTest::newRow("mute socket") << true;
}

void TestPulseAudioOutput::withoutServer()
{
    QFETCH(bool, socketAnswers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("native"));
    std::unique_ptr<MuteSocket> mute;
    if (socketAnswers) {
        mute = std::make_unique<MuteSocket>(path);
        QVERIFY(mute->isListening());
    }

    Feeder feeder(QStringLiteral("unix:") + path);
    PulseAudioOutput &output = feeder.output();
    for (int attempt = 0; attempt < 2; ++attempt) {
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(feeder.begin(), socketAnswers);
        QVERIFY2(clock.elapsed() < NoWaitMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!output.ready());
        QCOMPARE(output.write("\1\2\3\4", 4), 0);
        if (socketAnswers) {
            // Given up on the client thread, which wakes the engine to tell it.
            QTRY_VERIFY_WITH_TIMEOUT(feeder.sawFailure(), 2500);
            QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
        }
        QVERIFY(!output.ready());
        QVERIFY(!output.errorString().isEmpty());
        QVERIFY(output.failed());
        QCOMPARE(output.write("\1\2\3\4", 4), 0);
        QCOMPARE(output.queuedBytes(), 0);
        QVERIFY(!output.resume());
    }
}

void TestPulseAudioOutput::showsItsNames()
{
    REQUIRE_TEST_SINK();
    Feeder feeder;
    QVERIFY2(feeder.start(), qPrintable(feeder.output().errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(!ourSinkInput().isEmpty(), DeadlineMs);
    const QJsonObject input = ourSinkInput();
    QCOMPARE(streamProperty(input, "application.name"), QStringLiteral("Velmora cd-player"));
    QCOMPARE(streamProperty(input, "application.id"), QStringLiteral("spindeck"));
    QCOMPARE(streamProperty(input, "application.icon_name"), QString::fromLatin1(ApplicationId));
    QCOMPARE(streamProperty(input, "application.desktop"), QString::fromLatin1(ApplicationId));
    QCOMPARE(streamProperty(input, "media.role"), QStringLiteral("music"));
    QCOMPARE(streamProperty(input, "media.name"), QStringLiteral("Velmora cd-player"));

    // Renamed while it plays, and the new name kept for the next stream.
    feeder.output().setStreamTitle(QStringLiteral("Track 3"));
    QTRY_COMPARE_WITH_TIMEOUT(
        streamProperty(ourSinkInput(), "media.name"), QStringLiteral("Track 3"), DeadlineMs);
    QVERIFY(feeder.start());
    QTRY_COMPARE_WITH_TIMEOUT(
        streamProperty(ourSinkInput(), "media.name"), QStringLiteral("Track 3"), DeadlineMs);
}

void TestPulseAudioOutput::playsEverySampleFromTheStart()
{
    REQUIRE_TEST_SINK();
    if (onPipeWire())
        QSKIP("PipeWire's null sink runs at 48 kHz: its recording is resampled");
    const auto recorder = startRecording();
    QVERIFY(recorder);
    const qsizetype from = recorder->size();
    Feeder feeder;
    QVERIFY(feeder.start());
    // Two seconds: several times the buffer, all of it fed on wake-ups alone.
    QTRY_VERIFY_WITH_TIMEOUT(feeder.heard() >= 2000 * FramesPerMs, DeadlineMs * 2);
    const QJsonObject input = ourSinkInput();
    QVERIFY2(volumes(input) == QStringList({"100%", "100%"}),
        "the server restored a volume other than 100% for the player's streams");

    const CountedRecording recording = analyseCounted(recorder->since(from));
    QCOMPARE(recording.foreignFrames, 0);
    QCOMPARE(recording.runs.size(), 1);
    const CountedRun &run = recording.runs.first();
    qInfo() << "frames lost at the start:" << run.first << "of" << feeder.written()
            << "written; wake-ups:" << feeder.wakeUps();
    QVERIFY2(run.first <= MonitorSlackFrames, qPrintable(QString::number(run.first)));
    QVERIFY(run.frames >= 1500 * FramesPerMs);
}

void TestPulseAudioOutput::pauseStopsTheSoundAndResumeGoesOn_data()
{
    QTest::addColumn<bool>("sinkRewinds");
    // A cork makes a sink that rewinds (a sound card's, the test sink) take back what it mixed
    // ahead; the server puts that back into the stream, and the uncork goes on from there. The
    // listener hears no seam, but the monitor shows what was mixed before it was taken back: the
    // sound stops up to one mixing ahead late and goes on up to one late (measured: the recording
    // is off by the server's two rewinds, frame for frame). A larger recording latency does not
    // help: the sink then mixes further ahead. A sink that never rewinds plays what it mixed, so
    // its recording is exact: there the check is to the sample.
    QTest::newRow("sink that rewinds") << true;
    QTest::newRow("sink that never rewinds") << false;
}

void TestPulseAudioOutput::pauseStopsTheSoundAndResumeGoesOn()
{
    QFETCH(bool, sinkRewinds);
    REQUIRE_TEST_SINK();
    if (onPipeWire())
        QSKIP("PipeWire's null sink runs at 48 kHz: its recording is resampled");
    std::unique_ptr<ExactSink> exactSink;
    if (!sinkRewinds) {
        exactSink = std::make_unique<ExactSink>();
        QVERIFY(exactSink->isLoaded());
    }
    const auto recorder
        = startRecording(sinkRewinds ? SinkRecorder::defaultSink() : ExactSink::name());
    QVERIFY(recorder);
    const qsizetype from = recorder->size();
    Feeder feeder;
    QVERIFY(feeder.start());
    QTRY_VERIFY_WITH_TIMEOUT(feeder.heard() >= 700 * FramesPerMs, DeadlineMs);

    feeder.output().suspend();
    const qsizetype pausedAt = recorder->size();
    // The pause shows as silence in the recording.
    QTRY_VERIFY_WITH_TIMEOUT(
        recorder->size() - pausedAt >= 400 * FramesPerMs * BytesPerFrame, DeadlineMs);
    // The position stands still while paused. It is taken once the pause has been seen: until
    // the server's answer to the cork comes, the position is interpolated and may still move on
    // by what the sink played meanwhile, more on a busy machine.
    const qint64 heardAtPause = feeder.heard();
    QTest::qWait(200);
    QCOMPARE(feeder.heard(), heardAtPause);

    QVERIFY(feeder.output().resume());
    QTRY_VERIFY_WITH_TIMEOUT(feeder.heard() >= heardAtPause + 500 * FramesPerMs, DeadlineMs);

    const CountedRecording recording = analyseCounted(recorder->since(from));
    QCOMPARE(recording.foreignFrames, 0);
    QCOMPARE(recording.runs.size(), 2);
    const CountedRun &before = recording.runs[0];
    const CountedRun &after = recording.runs[1];
    // It goes on at the sample where it stopped: nothing lost or played twice but what the
    // monitor shows of the sink's mixing ahead.
    const qint64 offFrames = after.first - before.end();
    qInfo() << "resumed" << offFrames << "frames from where the sound stopped";
    QVERIFY2(std::abs(offFrames) <= (sinkRewinds ? MonitorMixAheadFrames : 0),
        qPrintable(QStringLiteral("%1 after %2").arg(after.first).arg(before.end())));
    const qint64 gapMs = (after.at - before.at - before.frames) / FramesPerMs;
    QVERIFY2(gapMs >= 250, qPrintable(QString::number(gapMs)));
    // Where the sound stopped is where the output said it was.
    const qint64 errorMs = (heardAtPause - before.end()) / FramesPerMs;
    qInfo() << "position error at the pause:" << errorMs << "ms";
    QVERIFY2(std::abs(errorMs) <= MaxPositionErrorMs, qPrintable(QString::number(errorMs)));
}

void TestPulseAudioOutput::stopEndsTheStreamAndStartBeginsAfresh()
{
    REQUIRE_TEST_SINK();
    if (onPipeWire())
        QSKIP("PipeWire's null sink runs at 48 kHz: its recording is resampled");
    const auto recorder = startRecording();
    QVERIFY(recorder);
    const qsizetype from = recorder->size();
    Feeder feeder;
    QVERIFY(feeder.start());
    QTRY_VERIFY_WITH_TIMEOUT(feeder.heard() >= 500 * FramesPerMs, DeadlineMs);

    const qint64 heardAtStop = feeder.heard();
    feeder.output().stop();
    QCOMPARE(feeder.output().queuedBytes(), 0);
    QCOMPARE(feeder.output().write("\1\2\3\4", 4), 0);
    QTRY_VERIFY_WITH_TIMEOUT(ourSinkInput().isEmpty(), DeadlineMs);
    const qsizetype stoppedAt = recorder->size();
    QTRY_VERIFY_WITH_TIMEOUT(
        recorder->size() - stoppedAt >= 300 * FramesPerMs * BytesPerFrame, DeadlineMs);

    QVERIFY(feeder.start());
    QTRY_VERIFY_WITH_TIMEOUT(feeder.heard() >= 500 * FramesPerMs, DeadlineMs);

    const CountedRecording recording = analyseCounted(recorder->since(from));
    QCOMPARE(recording.foreignFrames, 0);
    QCOMPARE(recording.runs.size(), 2);
    // The first stream's queue went with it (it held 250 ms); the second begins at its own
    // start.
    const qint64 tailMs = (recording.runs[0].end() - heardAtStop) / FramesPerMs;
    QVERIFY2(tailMs <= MaxPositionErrorMs, qPrintable(QString::number(tailMs)));
    QVERIFY2(recording.runs[1].first <= MonitorSlackFrames,
        qPrintable(QString::number(recording.runs[1].first)));
}

void TestPulseAudioOutput::burstOfCommandsMakesNoStreamEach()
{
    REQUIRE_TEST_SINK();
    // The server's own count of the streams made: every "new" event on a sink input.
    QProcess events;
    const auto end = qScopeGuard([&events] {
        events.kill();
        events.waitForFinished();
    });
    // A line at a time: into a pipe, pactl would keep its lines until its buffer fills.
    events.start(QStringLiteral("stdbuf"),
        {QStringLiteral("-oL"), QStringLiteral("pactl"), QStringLiteral("subscribe")});
    QVERIFY(events.waitForStarted(DeadlineMs));
    QByteArray seen;
    const auto reported = [&events, &seen](const QByteArray &event) {
        seen += events.readAllStandardOutput();
        return seen.contains(event);
    };
    const auto made = [&events, &seen] {
        seen += events.readAllStandardOutput();
        return seen.count("Event 'new' on sink-input");
    };
    // It reports once it has subscribed: each client that comes and goes until then is missed.
    QVERIFY(QTest::qWaitFor(
        [&reported] {
            runTool(QStringLiteral("pactl"), {QStringLiteral("info")});
            return reported("on client");
        },
        DeadlineMs));
    Feeder feeder;
    // A first stream, once the subscription is seen to report it.
    QVERIFY(feeder.start());
    QTRY_COMPARE_WITH_TIMEOUT(made(), 1, DeadlineMs);
    QTRY_VERIFY_WITH_TIMEOUT(feeder.heard() > 0, DeadlineMs);
    feeder.output().stop();

    // A held key: starts and stops faster than the server sets a stream up.
    const int commands = 200;
    int sounded = 0;
    for (int command = 0; command < commands; ++command) {
        QVERIFY(feeder.begin());
        // A stream that came up in time was written to: stopping it drops it, rightly, and the
        // next command makes another. How many do depends on the machine's speed, not on us.
        sounded += feeder.written() > 0 ? 1 : 0;
        feeder.output().stop();
    }
    QVERIFY(feeder.start());
    QTRY_VERIFY_WITH_TIMEOUT(feeder.heard() >= 200 * FramesPerMs, DeadlineMs);
    // The server numbers its streams in order and reports them in order: once the last is
    // reported, every stream the burst made has been counted.
    const int last = ourSinkInput()[QLatin1String("index")].toInt(-1);
    QVERIFY(last >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        reported("Event 'new' on sink-input #" + QByteArray::number(last) + '\n'), DeadlineMs);
    qInfo("streams made: %lld for %d commands, %d of which found a stream up", qlonglong(made()),
        commands, sounded);
    // The first, one after each stream that sounded, and one for the rest of the burst and
    // the start after it: the commands that found no stream up made none.
    QVERIFY2(made() <= 1 + sounded + 2, qPrintable(QString::number(made())));
}

void TestPulseAudioOutput::keepsTheUsersVolume()
{
    REQUIRE_TEST_SINK();
    // PulseAudio remembers volumes in its stream-restore module; on PipeWire, WirePlumber does.
    REQUIRE_TEST_SERVICE(onPipeWire() || serverLoads("module-stream-restore"),
        QStringLiteral("a sound server that remembers volumes (module-stream-restore)"));
    Feeder feeder;
    QVERIFY(feeder.start());
    QTRY_VERIFY_WITH_TIMEOUT(!ourSinkInput().isEmpty(), DeadlineMs);
    // The server remembers the volume for good: the streams after this test, of this test
    // program and others, play at full volume again whatever happens here.
    const auto fullVolume = qScopeGuard([&feeder] {
        feeder.output().stop();
        if (feeder.start() && QTest::qWaitFor([] { return !ourSinkInput().isEmpty(); }, DeadlineMs))
            setVolume(ourSinkInput(), QStringLiteral("100%"));
    });
    QVERIFY(setVolume(ourSinkInput(), QStringLiteral("37%")));
    QTRY_COMPARE_WITH_TIMEOUT(volumes(ourSinkInput()), QStringList({"37%", "37%"}), DeadlineMs);

    feeder.output().stop();
    QTRY_VERIFY_WITH_TIMEOUT(ourSinkInput().isEmpty(), DeadlineMs);
    QVERIFY(feeder.start());
    QTRY_VERIFY_WITH_TIMEOUT(!ourSinkInput().isEmpty(), DeadlineMs);
    QCOMPARE(volumes(ourSinkInput()), QStringList({"37%", "37%"}));
}

void TestPulseAudioOutput::serverKilledWhilePlaying()
{
    PrivateServer server;
    REQUIRE_TEST_SERVICE(
        server.waitUntilUp(), QStringLiteral("a PulseAudio server of the test's own (pulseaudio)"));
    Feeder feeder(server.address());
    QVERIFY(feeder.start());
    QTRY_VERIFY_WITH_TIMEOUT(feeder.heard() >= 300 * FramesPerMs, DeadlineMs);
    QVERIFY(!feeder.output().failed());

    const qint64 heardBeforeKill = feeder.heard();
    server.kill();
    // Only a wake-up lets the test see it.
    QTRY_VERIFY_WITH_TIMEOUT(feeder.sawFailure(), DeadlineMs);
    QVERIFY(feeder.output().failed());
    QVERIFY(!feeder.output().errorString().isEmpty());
    QCOMPARE(feeder.output().write("\1\2\3\4", 4), 0);
    // The engine goes on elsewhere from where the sound broke off.
    QVERIFY(feeder.heard() >= heardBeforeKill);
    QVERIFY(feeder.heard() <= feeder.written());

    // The engine tries again: the server is gone for good, which takes no waiting to tell.
    QElapsedTimer clock;
    clock.start();
    const bool begun = feeder.begin();
    QVERIFY2(clock.elapsed() < NoWaitMs, qPrintable(QString::number(clock.elapsed())));
    if (begun)
        QTRY_VERIFY_WITH_TIMEOUT(feeder.output().failed(), 500);
    QVERIFY(!feeder.output().ready());
}

QTEST_GUILESS_MAIN(TestPulseAudioOutput)
#include "tst_pulseaudiooutput.moc"
