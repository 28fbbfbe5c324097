// SPDX-License-Identifier: GPL-3.0-or-later
// The device on drives emulated with umockdev that answer what no drive should, refuse what a
// drive may, or whose events come in floods, from places they should not, or not at all.

#include "deviceparts.h"
#include "drivemonitor.h"
#include "emulateddrive.h"
#include "silentaudiooutput.h"
#include "tmediaplayer.h"

#include <QTest>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {
const QString DiscDir = QStringLiteral(SPINDECK_DISC_DIR);
// Generous: the device notices a disc change within a second on a quiet machine.
constexpr int NoticeMs = 10000;

QString image(const char *name)
{
    return DiscDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".cue");
}

int trackCount(const char *name)
{
    return int(EmulatedDisc::fromCueSheet(image(name)).tracks().size());
}

/// The CPU time this process has used, in milliseconds.
qint64 cpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

int opensSince(const EmulatedDrive &drive, qint64 fromMs)
{
    return int(drive.commands("open", fromMs).size());
}
} // namespace

class TestHostileDrive : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TMediaPlayer> m_player;

    void openPlayer()
    {
        DeviceParts parts = DeviceParts::standard();
        parts.makeOutput = [] { return std::make_unique<SilentAudioOutput>(); };
        m_player = std::make_unique<TMediaPlayer>(QString(), std::move(parts));
        m_player->open();
    }

    /// Plays, and waits for the drive to be read from `sinceMs` on.
    void expectPlaying(const EmulatedDrive &drive, qint64 sinceMs)
    {
        m_player->play();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(drive.readsBetween(sinceMs, EmulatedDrive::now()) > 0, NoticeMs);
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(EmulatedDrive::available(&why), qPrintable(why));
    }

    void cleanup() { m_player.reset(); }

    void aTrackZeroIsNoDiscAndTheNextDiscPlays()
    {
        EmulatedDrive drive(0);
        drive.numberTracksFrom(0);
        QVERIFY(drive.insert(image("tones")));
        openPlayer();
        m_player->play();
        // Nothing may go round in the reader: libcdio's track lookup never ends on a track 0.
        // (On a loaded machine a spinning thread gets less than this; an idle one, nothing.)
        const qint64 cpuFrom = cpuMs();
        QTest::qWait(1000);
        const qint64 cpu = cpuMs() - cpuFrom;
        QVERIFY2(cpu < 300, qPrintable(QStringLiteral("%1 ms of CPU in 1 s").arg(cpu)));
        QCOMPARE(m_player->toc().trackCount(), 0);

        // The next disc, numbered as a CD is, plays.
        drive.numberTracksFrom(-1);
        QVERIFY(drive.insert(image("chords")));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->toc().trackCount(), trackCount("chords"), NoticeMs);
        expectPlaying(drive, 0);
    }

    void namesOutsideDevAreNotNodes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("inDev");
        QTest::newRow("a node") << QByteArray("/dev/sr0") << true;
        QTest::newRow("relative, as the kernel says it") << QByteArray("sr0") << true;
        QTest::newRow("in a folder of /dev") << QByteArray("/dev/bus/sr0") << true;
        QTest::newRow("elsewhere") << QByteArray("/tmp/sr0") << false;
        QTest::newRow("/dev alone") << QByteArray("/dev/") << false;
        QTest::newRow("a prefix, not the folder") << QByteArray("/devil/sr0") << false;
        QTest::newRow("out again") << QByteArray("/dev/../tmp/sr0") << false;
        QTest::newRow("out again, relative") << QByteArray("../tmp/sr0") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void namesOutsideDevAreNotNodes()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, inDev);
        QCOMPARE(devNameInDev(name), inDev);
    }

    void eventsOfDevicesOutsideDevAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::newRow("add") << QByteArray("add");
        QTest::newRow("change") << QByteArray("change");
        QTest::newRow("remove") << QByteArray("remove");
    }

    void eventsOfDevicesOutsideDevAreIgnored()
    {
        // libudev aborts the process when asked for the node of such a device.
        QFETCH(QByteArray, action);
        EmulatedDrive drive(0);
        openPlayer();
        EmulatedDrive::announceDevice("foreign7", "/tmp/sr7", action.constData());
        // Told after it: seen only if the device lived through it.
        QVERIFY(drive.insert(image("chords")));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->toc().trackCount(), trackCount("chords"), NoticeMs);
    }

    void aStormOfChangeEventsOpensTheDriveAFewTimes()
    {
        EmulatedDrive drive(0);
        QVERIFY(drive.insert(image("tones")));
        openPlayer();
        QCOMPARE(m_player->toc().trackCount(), trackCount("tones"));
        // What one look at the drive costs: the start made two, the watch's and the device's.
        const int opensPerLook = opensSince(drive, 0) / 2;
        QVERIFY(opensPerLook > 0);

        // 500 events in 5 s, by the clock however late the test's turns come.
        constexpr int Events = 500;
        constexpr int EveryMs = 10;
        const qint64 from = EmulatedDrive::now();
        for (int sent = 0; sent < Events; QTest::qWait(EveryMs)) {
            const int due = std::min(Events, int((EmulatedDrive::now() - from) / EveryMs) + 1);
            for (; sent < due; ++sent)
                drive.announceMediaChange();
        }
        // The drive is looked at once more after the storm, and that is the last.
        const qint64 stormEnd = EmulatedDrive::now();
        QTRY_VERIFY_WITH_TIMEOUT(opensSince(drive, stormEnd) > 0, NoticeMs);
        // A look at most every 2 s while the news goes on (4 in a storm of 5 s here, where
        // the test's own turns run late), and one after it: never one an event.
        const int looks = opensSince(drive, from) / opensPerLook;
        const int most = int((stormEnd - from) / 2000) + 2;
        QVERIFY2(looks <= most,
            qPrintable(QStringLiteral("%1 looks in %2 ms").arg(looks).arg(stormEnd - from)));
        QCOMPARE(m_player->toc().trackCount(), trackCount("tones"));
        expectPlaying(drive, from);
    }

    void anEjectTheDriveRefusesKeepsTheDisc()
    {
        EmulatedDrive drive(0);
        drive.refuseEject(true);
        QVERIFY(drive.insert(image("tones")));
        openPlayer();
        expectPlaying(drive, 0);

        const qint64 from = EmulatedDrive::now();
        m_player->eject();
        QTRY_VERIFY_WITH_TIMEOUT(!drive.commands("CDROMEJECT", from).isEmpty(), NoticeMs);
        QVERIFY(drive.hasDisc());
        QTRY_COMPARE_WITH_TIMEOUT(m_player->toc().trackCount(), trackCount("tones"), NoticeMs);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        expectPlaying(drive, EmulatedDrive::now());
    }

    void aDiscPutBackIsSeenFromOneEvent()
    {
        // The kernel may report only how a quick swap ends: the door's opening goes untold.
        EmulatedDrive drive(0);
        QVERIFY(drive.insert(image("tones")));
        openPlayer();
        drive.muteEvents(true);
        m_player->eject();
        QCOMPARE(m_player->toc().trackCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(drive.trayOpen(), NoticeMs);

        drive.muteEvents(false);
        const qint64 from = EmulatedDrive::now();
        drive.putBack();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->toc().trackCount(), trackCount("tones"), NoticeMs);
        expectPlaying(drive, from);
    }

    void anEjectedDriveStaysTheDevicesUntilADiscGoesIn()
    {
        EmulatedDrive first(0);
        EmulatedDrive second(1);
        QVERIFY(first.insert(image("tones")));
        QVERIFY(second.insert(image("titled")));
        openPlayer();
        QCOMPARE(m_player->toc().trackCount(), trackCount("tones"));

        const qint64 from = EmulatedDrive::now();
        m_player->eject();
        // The door's opening is told, and the drive looked at again; the other drive's disc,
        // were it taken, would be opened then.
        QTRY_VERIFY_WITH_TIMEOUT(opensSince(first, from) > 0, NoticeMs);
        QTest::qWait(500);
        QCOMPARE(m_player->toc().trackCount(), 0);
        QCOMPARE(opensSince(second, from), 0);

        // A disc going in anywhere is what the user wants to hear.
        QVERIFY(second.insert(image("chords")));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->toc().trackCount(), trackCount("chords"), NoticeMs);
        expectPlaying(second, from);
    }
};

QTEST_GUILESS_MAIN(TestHostileDrive)
#include "tst_hostiledrive.moc"
