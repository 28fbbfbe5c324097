// SPDX-License-Identifier: GPL-3.0-or-later
// A storm of random clicks on the player window, against the real device on a short tone disc
// and the real sound server: after every step the player's state and the device must still agree
// with what was last asked. Seeded and reproducible: SOAK_SEED=n repeats a run, SOAK_STEPS=n sets
// its length. The longest handler call is printed as a figure, never judged.

#include "application.h"
#include "discrules.h"
#include "errorboxcatcher.h"
#include "programfolder.h"
#include "sinkrecorder.h"
#include "soundcheck.h"
#include "tmediaplayer.h"
#include "tmsf.h"
#include "unit1.h"
#include "unit2.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <functional>
#include <memory>

namespace {
const QString ShortDisc = QStringLiteral(SOAK_DISC_DIR "/short.cue");

enum Action { Previous, Play, Pause, Stop, Forward, Eject, Tick, About, Close, Wait, ActionCount };

const std::array<const char *, ActionCount> ActionNames
    = {"previous", "play", "pause", "stop", "forward", "eject", "tick", "about", "close", "wait"};

// How often each action is drawn: transport clicks most, waits often enough for the disc to play
// on and reach the ends of tracks, closing the window now and then.
const std::array<int, ActionCount> ActionWeights = {10, 10, 10, 6, 10, 3, 8, 2, 1, 12};

Action drawAction(QRandomGenerator &random)
{
    int total = 0;
    for (int weight : ActionWeights)
        total += weight;
    int pick = random.bounded(total);
    for (int action = 0; action < ActionCount; ++action) {
        if (pick < ActionWeights[action])
            return Action(action);
        pick -= ActionWeights[action];
    }
    return Wait;
}

/// Frames of a track: from its start to the next one's (or the lead-out).
int trackLength(const Toc &toc, int index)
{
    const int end = index + 1 < toc.trackCount() ? toc.tracks.at(index + 1).start : toc.leadOut;
    return end - toc.tracks.at(index).start;
}

QString describe(TMediaPlayer::TMPModes mode)
{
    return QString::fromLatin1(QMetaEnum::fromType<TMediaPlayer::TMPModes>().valueToKey(mode));
}
} // namespace

class TestTransportStorm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void storm();

private:
    /// What the device's mode may be after `action`, given its mode before.
    QList<TMediaPlayer::TMPModes> allowedModes(Action action, TMediaPlayer::TMPModes before) const;
    /// Checks the invariants after a step; an empty string when they hold.
    QString violation(Action action, TMediaPlayer::TMPModes before, int frameBefore) const;

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<TForm1> m_form;
};

void TestTransportStorm::initTestCase()
{
    QVERIFY2(QFile::exists(ShortDisc), "the build makes the soak discs");
    REQUIRE_TEST_SINK();
    m_folder = std::make_unique<ProgramFolder>();
    QVERIFY(m_folder->isValid());
    Form2 = new TForm2;
}

void TestTransportStorm::cleanupTestCase()
{
    m_form.reset();
    delete std::exchange(Form2, nullptr);
    m_folder.reset();
}

QList<TMediaPlayer::TMPModes> TestTransportStorm::allowedModes(
    Action action, TMediaPlayer::TMPModes before) const
{
    using M = TMediaPlayer::TMPModes;
    // A playing disc may reach its end at any moment and stop there on its own.
    QList<M> playing = {M::mpPlaying, M::mpStopped};
    switch (action) {
    case Play:
        return playing;
    case Pause:
        if (before == M::mpPlaying)
            return {M::mpPaused, M::mpStopped};
        if (before == M::mpPaused)
            return playing;
        return {before};
    case Stop:
    case Close:
        return {M::mpStopped};
    case Previous:
    case Forward:
        // Moving a paused disc only seeks, and seeking leaves the disc stopped.
        return before == M::mpPlaying ? playing : QList<M> {M::mpStopped};
    case Eject: // an image cannot eject: the disc is left as it was
    case Tick:
    case About:
    case Wait:
    case ActionCount:
        return before == M::mpPlaying ? playing : QList<M> {before};
    }
    return {};
}

QString TestTransportStorm::violation(
    Action action, TMediaPlayer::TMPModes before, int frameBefore) const
{
    TMediaPlayer *device = m_form->MediaPlayer1;
    const Toc toc = device->toc();
    const int tracks = device->tracks();
    if (tracks != 4 || toc.trackCount() != 4)
        return QStringLiteral("the disc lost its tracks: %1").arg(tracks);

    const TMediaPlayer::TMPModes mode = device->mode();
    if (!allowedModes(action, before).contains(mode))
        return QStringLiteral("mode %1 after %2 from %3")
            .arg(describe(mode), QLatin1String(ActionNames[action]), describe(before));
    const int frame = device->positionFrame();
    if (frame < 0 || frame > toc.leadOut)
        return QStringLiteral("position %1 outside the disc (0..%2)").arg(frame).arg(toc.leadOut);
    // A disc that stopped by itself did so at its end; one that was told to stop, where asked.
    if (mode == TMediaPlayer::mpStopped && before == TMediaPlayer::mpPlaying && action != Stop
        && action != Close && action != Previous && action != Forward && frame != toc.leadOut)
        return QStringLiteral("stopped by itself at %1, not at the end").arg(frame);

    // A disc that is not playing stays where it is until it is told to move.
    const bool leftAlone = action == Tick || action == About || action == Wait || action == Eject;
    if (leftAlone && before != TMediaPlayer::mpPlaying && frame != frameBefore)
        return QStringLiteral("a %1 disc moved from %2 to %3")
            .arg(describe(before))
            .arg(frameBefore)
            .arg(frame);

    const std::uint32_t tmsf = device->position();
    const int track = tmsfTrack(tmsf);
    if (track < 1 || track > tracks)
        return QStringLiteral("position's track %1").arg(track);
    const int intoTrack
        = (tmsfMinutes(tmsf) * 60 + tmsfSeconds(tmsf)) * FramesPerSecond + tmsfFrames(tmsf);
    if (intoTrack > trackLength(toc, track - 1))
        return QStringLiteral("position %1 frames into track %2, longer than the track")
            .arg(intoTrack)
            .arg(track);

    if (m_form->CurrentTrack < 0 || m_form->CurrentTrack > tracks)
        return QStringLiteral("CurrentTrack %1").arg(m_form->CurrentTrack);
    if (m_form->Playing != 0 && m_form->Playing != 1)
        return QStringLiteral("Playing %1").arg(m_form->Playing);

    switch (action) {
    case Play:
        if (m_form->Playing != 1 || m_form->CurrentTrack < 1)
            return QStringLiteral("play left Playing %1, CurrentTrack %2")
                .arg(m_form->Playing)
                .arg(m_form->CurrentTrack);
        break;
    case Forward:
        if (m_form->Playing != 1)
            return QStringLiteral("forward left Playing 0");
        if (before != TMediaPlayer::mpPlaying && frame != nextTarget(toc, frameBefore))
            return QStringLiteral("forward from %1 went to %2").arg(frameBefore).arg(frame);
        break;
    case Previous:
        if (before != TMediaPlayer::mpPlaying && frame != previousTarget(toc, frameBefore))
            return QStringLiteral("previous from %1 went to %2").arg(frameBefore).arg(frame);
        break;
    case Stop:
        if (frame != discStart(toc) || m_form->Playing != 0 || m_form->CurrentTrack != 0)
            return QStringLiteral("stop left frame %1, Playing %2, CurrentTrack %3")
                .arg(frame)
                .arg(m_form->Playing)
                .arg(m_form->CurrentTrack);
        break;
    case Close:
        if (frame != discStart(toc) || m_form->isVisible())
            return QStringLiteral("closing left frame %1").arg(frame);
        break;
    case Eject:
        if (m_form->Playing != 0 || m_form->CurrentTrack != 0)
            return QStringLiteral("eject left Playing %1, CurrentTrack %2")
                .arg(m_form->Playing)
                .arg(m_form->CurrentTrack);
        break;
    case Tick: {
        static const QRegularExpression shown(
            QStringLiteral("^(Tracks: 4|Track: [1-4]      Time: 0:[0-9])$"));
        if (!shown.match(m_form->Label1->text()).hasMatch())
            return QStringLiteral("the display shows \"%1\"").arg(m_form->Label1->text());
        break;
    }
    case About:
        if (!Form2->isVisible())
            return QStringLiteral("the info window is not shown");
        break;
    case Pause: // its modes are checked above
    case Wait:
    case ActionCount:
        break;
    }
    return {};
}

void TestTransportStorm::storm()
{
    const int steps = qEnvironmentVariableIntValue("SOAK_STEPS") > 0
        ? qEnvironmentVariableIntValue("SOAK_STEPS")
        : 1000;
    bool seeded = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("SOAK_SEED", &seeded));
    const quint32 used = seeded ? seed : QRandomGenerator::global()->generate();
    qInfo("transport storm: seed %u (repeat with SOAK_SEED=%u), %d steps", used, used, steps);
    QRandomGenerator random(used);

    ErrorBoxCatcher boxes;
    m_form = std::make_unique<TForm1>(ShortDisc);
    m_form->show();
    QSignalSpy closed(m_form.get(), &TForm1::formClosed);
    QCOMPARE(m_form->MediaPlayer1->tracks(), 4);

    const std::array<std::function<void()>, ActionCount> handlers = {
        [this] { m_form->Image1Click(); },
        [this] { m_form->Image6Click(); },
        [this] { m_form->Image5Click(); },
        [this] { m_form->Image7Click(); },
        [this] { m_form->Image3Click(); },
        [this] { m_form->Image2Click(); },
        [this] { m_form->Timer1Timer(); },
        [this] { m_form->test11Click(); },
        [this, &random] {
            if (random.bounded(2))
                m_form->Image8Click();
            else
                m_form->Exit1Click();
        },
        [&random] { QTest::qWait(random.bounded(1, 60)); },
    };

    std::array<int, ActionCount> counts {};
    std::array<qint64, ActionCount> longestNs {};
    int closes = 0;
    for (int step = 0; step < steps; ++step) {
        const Action action = drawAction(random);
        const TMediaPlayer::TMPModes before = m_form->MediaPlayer1->mode();
        const int frameBefore = m_form->MediaPlayer1->positionFrame();
        QElapsedTimer clock;
        clock.start();
        try {
            handlers[action]();
        } catch (const std::exception &error) {
            QFAIL(qPrintable(QStringLiteral("step %1 (%2) raised \"%3\"")
                                 .arg(step)
                                 .arg(QLatin1String(ActionNames[action]),
                                     QString::fromLocal8Bit(error.what()))));
        }
        const qint64 took = clock.nsecsElapsed();
        ++counts[action];
        if (action != Wait)
            longestNs[action] = std::max(longestNs[action], took);

        const QString broken = violation(action, before, frameBefore);
        if (!broken.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1, step %2 (%3): %4")
                                 .arg(used)
                                 .arg(step)
                                 .arg(QLatin1String(ActionNames[action]), broken)));
        if (!boxes.boxes.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1, step %2: an error box said \"%3\"")
                                 .arg(used)
                                 .arg(step)
                                 .arg(boxes.boxes.constFirst().text)));
        if (action == Close) {
            ++closes;
            QCOMPARE(closed.size(), closes);
            m_form->show();
        }
        // The window's own timer and the engine's feed run between the clicks, as with a person.
        QCoreApplication::processEvents();
    }

    qint64 longest = 0;
    QString figures;
    for (int action = 0; action < ActionCount; ++action) {
        longest = std::max(longest, longestNs[action]);
        figures
            += QStringLiteral(" %1=%2").arg(QLatin1String(ActionNames[action])).arg(counts[action]);
        if (action != Wait)
            figures
                += QStringLiteral("(max %1 ms)").arg(double(longestNs[action]) / 1e6, 0, 'f', 1);
    }
    qInfo("transport storm: %d steps,%s", steps, qPrintable(figures));
    qInfo("transport storm: longest handler call %.1f ms (UI stall goal: 50 ms)",
        double(longest) / 1e6);

    // After the storm the player still plays what it is asked to.
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    m_form->Image7Click();
    m_form->Image6Click();
    QTRY_VERIFY_WITH_TIMEOUT(
        judgeSound(recorder.last(250), {400, 500, 630, 800}).frequency == 400, 5000);
    QCOMPARE(m_form->MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
    m_form->Image7Click();
    QVERIFY(boxes.boxes.isEmpty());
}

int main(int argc, char **argv)
{
    // The program's own application, so that an error raised from an event shows the error box
    // the catcher watches for, as it would for a user.
    Application app(argc, argv);
    TestTransportStorm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_transportstorm.moc"
