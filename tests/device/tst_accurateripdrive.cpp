// SPDX-License-Identifier: GPL-3.0-or-later
// AccurateRip through the whole device: another pressing's offset and a scratch on /dev/sr0,
// emulated with umockdev, read by libcdio and played into a sound output that takes the disc as
// fast as it is read; the entries summed here from the disc's own pressing.

#include "cddrive.h"
#include "emulateddrive.h"
#include "fakeaudiooutput.h"
#include "fakeoutputcontrol.h"
#include "pressingchecksums.h"
#include "tmediaplayer.h"

#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(AccurateRipResult)
using Results = QMap<int, AccurateRipResult>;

char *toString(const AccurateRipResult &result)
{
    return QTest::toString(
        QStringLiteral("%1 (verdict %2)").arg(accurateRipText(result)).arg(int(result.verdict)));
}

namespace {
const QString DiscDir = QStringLiteral(SPINDECK_DISC_DIR);
// Reading 6 s of audio from the emulated drive takes well under a second.
constexpr int PlayedMs = 30000;

QString image(const char *name)
{
    return DiscDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".cue");
}

/// The disc's entry as its own pressing reads on a drive with no offset; confidence 2.
AccurateRipDiscEntries entriesOf(const EmulatedDisc &disc)
{
    AccurateRipDiscEntries entries {true, {}};
    const QList<quint32> checksums = pressingChecksums(disc);
    for (qsizetype index = 0; index < checksums.size(); ++index)
        entries.tracks.insert(disc.tracks().at(index).number, {{2, checksums.at(index), 0}});
    return entries;
}
} // namespace

class TestAccurateRipDrive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        if (!EmulatedDrive::available(&why))
            QFAIL(qPrintable(why));
    }

    void anotherPressingIsVerifiedAtItsOffset_data()
    {
        QTest::addColumn<int>("shift"); // samples the pressing's audio lies later
        QTest::addColumn<int>("scratch"); // a frame that cannot be read; -1: none
        QTest::addColumn<Results>("expected");
        using V = AccurateRipResult::Verdict;
        QTest::newRow("a later pressing")
            << 667 << -1 << Results {{1, {V::Verified, 2, 667}}, {2, {V::Verified, 2, 667}}};
        QTest::newRow("an earlier pressing, track 2 scratched")
            << -1234 << 300
            << Results {{1, {V::Verified, 2, -1234}}, {2, {V::Concealed, 0, 0, SamplesPerFrame}}};
    }
    void anotherPressingIsVerifiedAtItsOffset()
    {
        QFETCH(int, shift);
        QFETCH(int, scratch);
        QFETCH(Results, expected);
        // chords: two tracks of 3 s.
        const EmulatedDisc disc = EmulatedDisc::fromCueSheet(image("chords"));
        QVERIFY(!disc.isNull());
        EmulatedDrive drive;
        QVERIFY(drive.insert(disc.shiftedBy(shift)));
        if (scratch >= 0)
            drive.failReads(scratch, scratch);

        const auto sound = std::make_shared<FakeOutputControl>();
        DeviceParts parts;
        parts.openDrive = &CdDrive::open;
        parts.makeOutput = [sound] { return std::make_unique<FakeAudioOutput>(sound); };
        TMediaPlayer player(drive.devicePath(), parts);
        player.open();
        QCOMPARE(player.tracks(), 2);
        QCOMPARE(player.driveModel(), QStringLiteral("EMULATE CD-ROM DRIVE"));
        player.addAccurateRip(player.toc(), entriesOf(disc));
        player.play();
        // The listener hears the whole disc as soon as it is written.
        sound->advanceFrames(disc.audioEnd());
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), TMediaPlayer::mpStopped, PlayedMs);
        QTRY_COMPARE(player.accurateRipResults(), expected);
    }
};

QTEST_GUILESS_MAIN(TestAccurateRipDrive)
#include "tst_accurateripdrive.moc"
