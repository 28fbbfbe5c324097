// SPDX-License-Identifier: GPL-3.0-or-later
// The position between the sound output's reports: what a stream holds (runs of frames, the
// silence after the last audio), how much of it was heard at the last report, and a clock the
// test sets. Frames are 75 a second, so 1 s on is 75 frames on when nothing stops them.

#include "devicestate.h"
#include "playtimeline.h"
#include "toc.h"

#include <QTest>

namespace {
constexpr qint64 frames(double count)
{
    return qint64(count * BytesPerFrame);
}

/// Builds a timeline from a script: "start F", "write N" (frames, fractions allowed), "jump F"
/// (the next audio is frame F), "end" (the audio ended; what follows is padding).
bool build(PlayTimeline &timeline, const QString &script)
{
    for (const QString &step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        if (verb == QLatin1String("start"))
            timeline.start(words.value(1).toInt());
        else if (verb == QLatin1String("write"))
            timeline.wrote(frames(words.value(1).toDouble()));
        else if (verb == QLatin1String("jump"))
            timeline.jumpTo(words.value(1).toInt());
        else if (verb == QLatin1String("end"))
            timeline.endAudio();
        else
            return false;
    }
    return true;
}
} // namespace

class TestPlayTimeline : public QObject
{
    Q_OBJECT

private slots:
    void positionBetweenReports_data();
    void positionBetweenReports();
};

void TestPlayTimeline::positionBetweenReports_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<double>("heard"); // frames of the stream heard at the report
    QTest::addColumn<int>("msLater");
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("heardAll");

    const QString plain = QStringLiteral("start 0; write 100");
    // Frames 100-149 are a data track, skipped.
    const QString skip = QStringLiteral("start 0; write 100; jump 150; write 50");
    // The last track ends at 300; 10 frames of silence follow.
    const QString last = QStringLiteral("start 200; write 100; end; write 10");

    QTest::newRow("nothing heard yet stands at the start")
        << QStringLiteral("start 40") << 0.0 << 1000 << 40 << 40 << false;
    QTest::newRow("runs on with the clock") << plain << 10.0 << 500 << 10 << 47 << false;
    QTest::newRow("a part-heard frame is not shown yet") << plain << 10.6 << 0 << 10 << 10 << false;
    QTest::newRow("runs no further than what was written")
        << QStringLiteral("start 0; write 20") << 10.0 << 1000 << 10 << 19 << false;
    QTest::newRow("runs no further than a half-written frame")
        << QStringLiteral("start 0; write 20.5") << 10.0 << 1000 << 10 << 20 << false;
    QTest::newRow("runs not into a skipped data track")
        << skip << 90.0 << 1000 << 90 << 99 << false;
    QTest::newRow("the skip heard lands after the data track")
        << skip << 100.0 << 0 << 150 << 150 << false;
    QTest::newRow("after the skip runs on in the next run")
        << skip << 110.0 << 200 << 160 << 175 << false;
    QTest::newRow("a jump to where the run goes on is no skip")
        << QStringLiteral("start 0; write 10; jump 10; write 10") << 5.0 << 1000 << 5 << 19
        << false;
    QTest::newRow("a jump before anything was written moves the start")
        << QStringLiteral("start 0; jump 150; write 10") << 5.0 << 0 << 155 << 155 << false;
    QTest::newRow("runs not past the end into the padding")
        << last << 95.0 << 1000 << 295 << 299 << false;
    QTest::newRow("the padding heard stands at the end")
        << last << 105.0 << 1000 << 300 << 300 << true;
    QTest::newRow("the last frame heard is the end") << last << 100.0 << 0 << 300 << 300 << true;
}

void TestPlayTimeline::positionBetweenReports()
{
    QFETCH(QString, stream);
    QFETCH(double, heard);
    QFETCH(int, msLater);
    QFETCH(int, reported);
    QFETCH(int, frame);
    QFETCH(bool, heardAll);

    PlayTimeline timeline;
    QVERIFY(build(timeline, stream));
    const qint64 heardBytes = frames(heard);
    QCOMPARE(timeline.frameAt(heardBytes), reported);
    QCOMPARE(timeline.heardAll(heardBytes), heardAll);

    // As the engine publishes it, and as the device reads it on its clock.
    DeviceState state;
    state.mode = DeviceMode::Playing;
    state.position = timeline.frameAt(heardBytes);
    state.positionAtNs = 7'000'000'000;
    state.runFrames = timeline.framesAhead(heardBytes);
    QCOMPARE(state.frameAt(state.positionAtNs + qint64(msLater) * 1'000'000), frame);
}

QTEST_APPLESS_MAIN(TestPlayTimeline)
#include "tst_playtimeline.moc"
