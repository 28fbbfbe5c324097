// SPDX-License-Identifier: GPL-3.0-or-later
// The device on drives emulated with umockdev, unmodified libcdio and udev's events in between:
// drives plugged and pulled, discs changed and moved between drives, and drives left alone while
// nothing happens.

#include "deviceparts.h"
#include "emulateddrive.h"
#include "silentaudiooutput.h"
#include "tmediaplayer.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

namespace {
const QString DiscDir = QStringLiteral(SPINDECK_DISC_DIR);
// The device learns of a drive or disc change within this.
constexpr qint64 NoticeMs = 1000;
// What a slow drive takes over its CD-Text.
constexpr int SlowTextMs = 5000;
// How long the drives are watched for commands while nothing happens: long enough for five
// rounds of a once-a-second poll, the slowest a watch that polls would go.
constexpr int IdleMs = 5000;

QString image(const char *name)
{
    return DiscDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".cue");
}

/// The drive's commands since `fromMs`.
int commandsSince(const EmulatedDrive &drive, qint64 fromMs)
{
    const QList<EmulatedDrive::Command> all = drive.commands();
    return int(std::count_if(all.cbegin(), all.cend(),
        [fromMs](const EmulatedDrive::Command &command) { return command.ms >= fromMs; }));
}
} // namespace

class TestDriveWatch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TMediaPlayer> m_player;

    void openPlayer(const QString &name = {})
    {
        DeviceParts parts = DeviceParts::standard();
        parts.makeOutput = [] { return std::make_unique<SilentAudioOutput>(); };
        m_player = std::make_unique<TMediaPlayer>(name, std::move(parts));
        m_player->open();
    }

    /// Waits (generously) for the device to hold `tracks` tracks; fails when that took longer
    /// than NoticeMs from `since`.
    void expectTracks(int tracks, const QElapsedTimer &since)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_player->toc().trackCount(), tracks, 10000);
        QVERIFY2(since.elapsed() < NoticeMs, qPrintable(QString::number(since.elapsed())));
    }

    /// Waits until none of `drives` has been sent anything for two seconds.
    static bool quiet(const QList<const EmulatedDrive *> &drives)
    {
        constexpr qint64 QuietMs = 2000;
        QElapsedTimer deadline;
        deadline.start();
        while (deadline.elapsed() < 30000) {
            const qint64 since = EmulatedDrive::now() - QuietMs;
            if (std::all_of(drives.cbegin(), drives.cend(), [since](const EmulatedDrive *drive) {
                    return commandsSince(*drive, since) == 0;
                }))
                return true;
            QTest::qWait(200);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(EmulatedDrive::available(&why), qPrintable(why));
    }

    void cleanup() { m_player.reset(); }

    void playsTheDiscInTheSecondDrive()
    {
        EmulatedDrive first(0);
        EmulatedDrive second(1);
        QVERIFY(second.insert(image("tones")));
        openPlayer();
        QCOMPARE(m_player->tracks(), second.disc().tracks().size());
        m_player->play();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(second.readsBetween(0, EmulatedDrive::now()) > 0, 10000);
        QCOMPARE(first.readsBetween(0, EmulatedDrive::now()), 0);
    }

    void takesADiscMovedToTheOtherDriveWhileStopped()
    {
        EmulatedDrive first(0);
        EmulatedDrive second(1);
        QVERIFY(second.insert(image("tones")));
        const int tracks = int(second.disc().tracks().size());
        openPlayer();
        QCOMPARE(m_player->tracks(), tracks);

        QElapsedTimer clock;
        clock.start();
        second.remove();
        expectTracks(0, clock);
        clock.start();
        QVERIFY(first.insert(image("tones")));
        expectTracks(tracks, clock);
        const qint64 from = EmulatedDrive::now();
        m_player->play();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(first.readsBetween(from, EmulatedDrive::now()) > 0, 10000);
        QCOMPARE(second.readsBetween(from, EmulatedDrive::now()), 0);
    }

    void keepsThePlayingDiscWhenAnotherGoesIn()
    {
        EmulatedDrive playing(0);
        EmulatedDrive other(1);
        QVERIFY(playing.insert(image("tones")));
        const int tracks = int(playing.disc().tracks().size());
        openPlayer();
        m_player->play();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);

        // The watch looks at the new disc; the device goes on with its own.
        const qint64 inserted = EmulatedDrive::now();
        QVERIFY(other.insert(image("pregaps")));
        QTRY_VERIFY_WITH_TIMEOUT(!other.commands("CDROMREADTOCHDR", inserted).isEmpty(), 10000);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QCOMPARE(m_player->tracks(), tracks);
        m_player->stop();
        QCOMPARE(m_player->tracks(), tracks);

        // Stopped, the next disc put in is taken.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(other.insert(image("pregaps")));
        expectTracks(int(other.disc().tracks().size()), clock);
    }

    void aPulledDriveIsTheDiscGoneAndPlaysOnUnderItsNewNode()
    {
        // Kept (unplugged) to the end: the testbed, and the device's udev with it, goes with the
        // last drive.
        EmulatedDrive drive(0);
        QVERIFY(drive.insert(image("tones")));
        const int tracks = int(drive.disc().tracks().size());
        openPlayer();
        m_player->play();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);

        QElapsedTimer clock;
        clock.start();
        drive.setGone(ENODEV);
        drive.unplug();
        expectTracks(0, clock);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpOpen);

        // The same drive back, as the kernel names it now.
        clock.start();
        EmulatedDrive back(1);
        QVERIFY(back.insert(image("tones")));
        expectTracks(tracks, clock);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
        m_player->play();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(back.readsBetween(0, EmulatedDrive::now()) > 0, 10000);
    }

    void keepsTheNamedDriveAndSeesItsDiscChange()
    {
        EmulatedDrive named(0);
        EmulatedDrive other(1);
        openPlayer(named.devicePath());
        QCOMPARE(m_player->toc().trackCount(), 0);
        QVERIFY(other.insert(image("tones")));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(named.insert(image("titled")));
        expectTracks(int(named.disc().tracks().size()), clock);
        QTRY_COMPARE(m_player->titles().title, QStringLiteral("Morning Tones"));
        // The other drive's disc, announced first, was never even opened.
        QCOMPARE(commandsSince(other, 0), 0);
    }

    void leavesIdleDrivesAlone()
    {
        // One drive with a disc and one without: neither hears from the device while nothing
        // happens, once it has looked at them.
        EmulatedDrive withDisc(0);
        EmulatedDrive empty(1);
        QVERIFY(withDisc.insert(image("tones")));
        openPlayer();
        QCOMPARE(m_player->tracks(), withDisc.disc().tracks().size());
        QVERIFY(commandsSince(withDisc, 0) > 0 && commandsSince(empty, 0) > 0);
        QVERIFY(quiet({&withDisc, &empty}));
        const qint64 from = EmulatedDrive::now();
        QTest::qWait(IdleMs);
        QCOMPARE(commandsSince(withDisc, from), 0);
        QCOMPARE(commandsSince(empty, from), 0);
    }

    void slowCdTextComesAfterTheFirstRead()
    {
        EmulatedDrive drive(0);
        drive.setCdTextDelay(SlowTextMs);
        QVERIFY(drive.insert(image("titled")));
        QElapsedTimer clock;
        clock.start();
        openPlayer();
        QCOMPARE(m_player->tracks(), drive.disc().tracks().size());
        m_player->play();
        QTRY_VERIFY_WITH_TIMEOUT(drive.firstReadMs() >= 0, 10000);
        QVERIFY2(clock.elapsed() < SlowTextMs, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(
            m_player->titles().title, QStringLiteral("Morning Tones"), 3 * SlowTextMs);
        QCOMPARE(m_player->titles().tracks.value(1).title, QStringLiteral("Dawn"));
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
    }
};

QTEST_GUILESS_MAIN(TestDriveWatch)
#include "tst_drivewatch.moc"
