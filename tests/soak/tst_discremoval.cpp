// SPDX-License-Identifier: GPL-3.0-or-later
// The disc goes away, or another takes its place, while the player window plays it: the disc
// stops cleanly, nothing more is heard of it, and the display follows without a click.

#include "programfolder.h"
#include "sinkrecorder.h"
#include "soundcheck.h"
#include "tmediaplayer.h"
#include "tmsf.h"
#include "unit1.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

namespace {
const QString DiscDir = QStringLiteral(SOAK_DISC_DIR);
// long.cue: 400 Hz then 500 Hz, a minute each. other.cue: three tracks of 1000, 1250, 1600 Hz.
const QList<double> Tones = {400, 500, 1000, 1250, 1600};
constexpr int WindowMs = 250;
constexpr int DeadlineMs = 5000;

enum class Change {
    CueRemoved,
    BinRemoved,
    BothRemoved,
    OtherDiscInserted,
    BinRewritten,
    BinTruncated,
};

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}
} // namespace

Q_DECLARE_METATYPE(Change)

class TestDiscRemoval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void discGoesWhilePlaying_data();
    void discGoesWhilePlaying();

private:
    QString inDrive(const char *name) const { return m_drive->filePath(QLatin1String(name)); }
    SoundVerdict heard() const { return judgeSound(m_recorder->last(WindowMs), Tones); }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_drive;
    std::unique_ptr<SinkRecorder> m_recorder;
};

void TestDiscRemoval::initTestCase()
{
    QVERIFY2(QFile::exists(DiscDir + QStringLiteral("/long.cue")), "the build makes the discs");
    REQUIRE_TEST_SINK();
    // The window loads main.bmp from the current folder at start-up.
    m_folder = std::make_unique<ProgramFolder>();
    QVERIFY(m_folder->isValid());
}

void TestDiscRemoval::init()
{
    m_drive = std::make_unique<QTemporaryDir>();
    QVERIFY(m_drive->isValid());
    QVERIFY(copyFile(DiscDir + QStringLiteral("/long.cue"), inDrive("long.cue")));
    QVERIFY(copyFile(DiscDir + QStringLiteral("/long.bin"), inDrive("long.bin")));
    m_recorder = std::make_unique<SinkRecorder>();
    QVERIFY(m_recorder->start());
}

void TestDiscRemoval::cleanup()
{
    m_recorder.reset();
    m_drive.reset();
}

void TestDiscRemoval::cleanupTestCase()
{
    m_folder.reset();
}

void TestDiscRemoval::discGoesWhilePlaying_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("tracksAfter"); // 0: no disc
    QTest::addColumn<QString>("shownAfter"); // with Playing still 1 from the play click

    const QString noDisc = QStringLiteral("Please Insert CD");
    QTest::newRow("CUE removed") << Change::CueRemoved << 0 << noDisc;
    QTest::newRow("BIN removed") << Change::BinRemoved << 0 << noDisc;
    QTest::newRow("CUE and BIN removed") << Change::BothRemoved << 0 << noDisc;
    // The player still counts itself as playing, so the new disc shows as its first track at the
    // start; a stop then shows its track count.
    QTest::newRow("another disc inserted")
        << Change::OtherDiscInserted << 3 << QStringLiteral("Track: 1      Time: 0:0");
    QTest::newRow("BIN rewritten with other sound")
        << Change::BinRewritten << 2 << QStringLiteral("Track: 1      Time: 0:0");
    QTest::newRow("BIN cut short") << Change::BinTruncated << 0 << noDisc;
}

void TestDiscRemoval::discGoesWhilePlaying()
{
    QFETCH(Change, change);
    QFETCH(int, tracksAfter);
    QFETCH(QString, shownAfter);

    TForm1 form(inDrive("long.cue"));
    form.show();
    form.Image3Click(); // forward to track 2, then play: 500 Hz
    form.Image6Click();
    QCOMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
    QTRY_VERIFY_WITH_TIMEOUT(
        heard().kind == SoundVerdict::Tone && heard().frequency == 500, DeadlineMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        form.Label1->text(), QStringLiteral("Track: 2      Time: 0:1"), DeadlineMs);

    switch (change) {
    case Change::CueRemoved:
        QVERIFY(QFile::remove(inDrive("long.cue")));
        break;
    case Change::BinRemoved:
        QVERIFY(QFile::remove(inDrive("long.bin")));
        break;
    case Change::BothRemoved:
        QVERIFY(QFile::remove(inDrive("long.cue")));
        QVERIFY(QFile::remove(inDrive("long.bin")));
        break;
    case Change::OtherDiscInserted: {
        // The other disc's files take the names of the first, each replaced in one step.
        QFile cue(DiscDir + QStringLiteral("/other.cue"));
        QVERIFY(cue.open(QIODevice::ReadOnly));
        const QByteArray sheet = cue.readAll().replace("other.bin", "long.bin");
        QFile next(inDrive("next.cue"));
        QVERIFY(next.open(QIODevice::WriteOnly));
        QCOMPARE(next.write(sheet), sheet.size());
        next.close();
        QVERIFY(copyFile(DiscDir + QStringLiteral("/other.bin"), inDrive("next.bin")));
        std::filesystem::rename(
            inDrive("next.bin").toStdString(), inDrive("long.bin").toStdString());
        std::filesystem::rename(
            inDrive("next.cue").toStdString(), inDrive("long.cue").toStdString());
        break;
    }
    case Change::BinRewritten: {
        QFile bin(inDrive("long.bin"));
        QVERIFY(bin.open(QIODevice::ReadWrite));
        const QByteArray quiet(qsizetype(256) * 1024, '\0');
        QCOMPARE(bin.write(quiet), quiet.size());
        break;
    }
    case Change::BinTruncated:
        QVERIFY(QFile::resize(inDrive("long.bin"), 1000));
        break;
    }

    QTRY_COMPARE_WITH_TIMEOUT(form.MediaPlayer1->mode(),
        tracksAfter == 0 ? TMediaPlayer::mpOpen : TMediaPlayer::mpStopped, DeadlineMs);
    QCOMPARE(form.MediaPlayer1->tracks(), tracksAfter);
    QTRY_COMPARE_WITH_TIMEOUT(form.Label1->text(), shownAfter, DeadlineMs);
    QTRY_VERIFY_WITH_TIMEOUT(heard().kind == SoundVerdict::Silence, DeadlineMs);
    // It stays stopped: the display does not move on and nothing more is heard.
    QTest::qWait(WindowMs * 2);
    QCOMPARE(form.Label1->text(), shownAfter);
    QCOMPARE(heard().kind, SoundVerdict::Silence);

    if (tracksAfter > 0) {
        form.Image7Click();
        QTRY_COMPARE_WITH_TIMEOUT(
            form.Label1->text(), QStringLiteral("Tracks: %1").arg(tracksAfter), DeadlineMs);
        form.Image6Click();
        QTRY_VERIFY_WITH_TIMEOUT(heard().kind != SoundVerdict::Noise
                && form.MediaPlayer1->mode() == TMediaPlayer::mpPlaying,
            DeadlineMs);
        if (change == Change::OtherDiscInserted)
            QTRY_COMPARE_WITH_TIMEOUT(heard().frequency, 1000.0, DeadlineMs);
    } else {
        form.Image6Click(); // play with no disc: nothing happens, nothing breaks
        QCOMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpOpen);
        QTRY_COMPARE_WITH_TIMEOUT(
            form.Label1->text(), QStringLiteral("Please Insert CD"), DeadlineMs);
    }
}

QTEST_MAIN(TestDiscRemoval)
#include "tst_discremoval.moc"
