// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicestate.h"

#include <QTest>

// Checks how a DeviceState works out the current frame from its last report. Each row gives a
// mode, a delay and a number of frames written ahead; the test builds a state reported at frame
// 1000 and asks for the frame at that delay.
class TestDeviceState : public QObject
{
    Q_OBJECT

private slots:
    void positionRunsOnBetweenReports_data();
    void positionRunsOnBetweenReports();
};

void TestDeviceState::positionRunsOnBetweenReports_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("msLater");
    QTest::addColumn<int>("runFrames");
    QTest::addColumn<int>("frame");

    constexpr int Playing = int(DeviceMode::Playing);
    // Reported at frame 1000; 75 frames a second.
    QTest::newRow("at the report") << Playing << qint64(0) << 30 << 1000;
    // 100 ms at 75 frames a second is 7.5 frames; the part frame is dropped, giving 1007.
    QTest::newRow("a tenth of a second on") << Playing << qint64(100) << 30 << 1007;
    QTest::newRow("no further than what was written") << Playing << qint64(1000) << 30 << 1030;
    QTest::newRow("nothing written ahead") << Playing << qint64(100) << 0 << 1000;
    QTest::newRow("a clock behind the report") << Playing << qint64(-50) << 30 << 1000;
    QTest::newRow("paused: stands") << int(DeviceMode::Paused) << qint64(100) << 30 << 1000;
    QTest::newRow("stopped: stands") << int(DeviceMode::Stopped) << qint64(100) << 30 << 1000;
}

void TestDeviceState::positionRunsOnBetweenReports()
{
    QFETCH(int, mode);
    QFETCH(qint64, msLater);
    QFETCH(int, runFrames);
    QFETCH(int, frame);
    DeviceState state;
    state.mode = DeviceMode(mode);
    state.position = 1000;
    // Well above zero, so the row at -50 ms still asks about a positive time, 4'950'000'000 ns.
    state.positionAtNs = 5'000'000'000;
    state.runFrames = runFrames;
    QCOMPARE(state.frameAt(state.positionAtNs + msLater * 1'000'000), frame);
}

QTEST_APPLESS_MAIN(TestDeviceState)
#include "tst_devicestate.moc"
