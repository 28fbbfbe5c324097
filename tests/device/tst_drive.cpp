// The drive class on a drive: unmodified libcdio and paranoia reading /dev/sr0, emulated with
// umockdev from the generated images, with the faults a real drive has.

#include "cddrive.h"
#include "emulateddrive.h"

#include <QTest>

namespace {

const QString DiscDir = QStringLiteral(SPINDECK_DISC_DIR);

QString image(const char *name)
{
    return DiscDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".cue");
}

std::unique_ptr<CdDrive> openDrive(const EmulatedDrive &drive)
{
    QString error;
    std::unique_ptr<CdDrive> cd = CdDrive::open(drive.devicePath(), &error);
    if (!cd)
        qWarning() << "cannot open" << drive.devicePath() << error;
    return cd;
}

/// Reads frames `first`..`first + count` the way the engine does, in steps.
QByteArray readAll(CdDrive &cd, int first, int count)
{
    constexpr int Step = 6;
    QByteArray out(qsizetype(count) * BytesPerFrame, '\0');
    for (int at = 0; at < count; at += Step)
        cd.readAudio(
            first + at, std::min(Step, count - at), out.data() + qsizetype(at) * BytesPerFrame);
    return out;
}

/// The frames of `got` that differ from `want`.
QList<int> differingFrames(const QByteArray &got, const QByteArray &want, int first)
{
    QList<int> frames;
    for (qsizetype at = 0; at < want.size(); at += BytesPerFrame) {
        if (got.mid(at, BytesPerFrame) != want.mid(at, BytesPerFrame))
            frames.append(first + int(at / BytesPerFrame));
    }
    return frames;
}

} // namespace

class TestDrive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        if (!EmulatedDrive::available(&why))
            QFAIL(qPrintable(why));
    }

    void tocComesFromTheDrive_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<bool>("secondSession");
        QTest::newRow("four tones") << image("tones") << false;
        QTest::newRow("pre-emphasis bit") << image("emphasis") << false;
        QTest::newRow("data track last") << image("enhanced") << false;
        QTest::newRow("data track first") << image("mixed") << false;
    }
    void tocComesFromTheDrive()
    {
        QFETCH(QString, disc);
        QFETCH(bool, secondSession);
        EmulatedDrive drive;
        QVERIFY(drive.insert(disc, secondSession));
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        const Toc &toc = cd->toc();
        const EmulatedDisc &want = drive.disc();
        QCOMPARE(toc.trackCount(), want.tracks().size());
        for (int i = 0; i < toc.trackCount(); ++i) {
            QCOMPARE(toc.tracks[i].number, want.tracks()[i].number);
            QCOMPARE(toc.tracks[i].start, want.tracks()[i].start);
            QCOMPARE(toc.tracks[i].audio, want.tracks()[i].audio);
            QCOMPARE(toc.tracks[i].preEmphasis, want.tracks()[i].preEmphasis);
        }
        QCOMPARE(toc.leadOut, want.leadOut());
    }

    void everyFrameAsOnTheDisc()
    {
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("tones")));
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        const int count = cd->toc().leadOut;
        const QByteArray got = readAll(*cd, 0, count);
        QCOMPARE(differingFrames(got, drive.disc().frames(0, count), 0), QList<int> {});
    }
};

QTEST_GUILESS_MAIN(TestDrive)
#include "tst_drive.moc"
