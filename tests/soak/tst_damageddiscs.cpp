// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged disc images in the drive: a BIN shorter than its CUE says, a CUE naming a missing BIN,
// CUE sheets with bad syntax, no tracks, 99 tracks, a track that starts past the end of its data.
// None may crash or hang the device; what can be read plays, what cannot plays as silence, and a
// disc that cannot be read at all is no disc.

#include "sinkrecorder.h"
#include "soundcheck.h"
#include "tmediaplayer.h"
#include "tmsf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {
// Each test disc's tracks are 2 s tones, told apart by their frequency.
constexpr int TrackFrames = 2 * FramesPerSecond;
const QList<double> Tones = {400, 500, 630, 800};
constexpr int WindowMs = 250;
constexpr int SoundDeadlineMs = 4000;

/// `frames` CD frames of a sine tone at about -12 dBFS, 16-bit stereo.
QByteArray tone(double hz, int frames)
{
    const int samples = frames * BytesPerFrame / 4;
    QByteArray pcm(qsizetype(samples) * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < samples; ++i) {
        const auto value = qint16(std::lround(8000 * std::sin(2 * M_PI * hz * i / SampleRate)));
        out[2 * qsizetype(i)] = value;
        out[2 * qsizetype(i) + 1] = value;
    }
    return pcm;
}

/// Four tracks of TrackFrames each, 400, 500, 630 and 800 Hz.
QByteArray fourTones()
{
    QByteArray bin;
    for (double hz : Tones)
        bin += tone(hz, TrackFrames);
    return bin;
}

QString msf(int frame)
{
    return QStringLiteral("%1:%2:%3")
        .arg(frame / FramesPerSecond / 60, 2, 10, QLatin1Char('0'))
        .arg(frame / FramesPerSecond % 60, 2, 10, QLatin1Char('0'))
        .arg(frame % FramesPerSecond, 2, 10, QLatin1Char('0'));
}

/// A CUE sheet of `tracks` audio tracks in "disc.bin", each `spacing` frames long.
QByteArray cueSheet(int tracks, int spacing)
{
    QString cue = QStringLiteral("FILE \"disc.bin\" BINARY\n");
    for (int i = 0; i < tracks; ++i)
        cue += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2\n")
                   .arg(i + 1, 2, 10, QLatin1Char('0'))
                   .arg(msf(i * spacing));
    return cue.toLatin1();
}

/// Bytes that played as sound would be loud noise.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (char &byte : bytes) {
        state = state * 1664525 + 1013904223;
        byte = char(state >> 24);
    }
    return bytes;
}

const QByteArray FourTrackCue = cueSheet(4, TrackFrames);

/// What a damaged disc should do in the drive.
enum class Expect {
    Absent, ///< no disc: no tracks, every call fails quietly, nothing is heard
    Plays, ///< its tracks play; the first track's tone is heard
};
} // namespace

Q_DECLARE_METATYPE(Expect)

class TestDamagedDiscs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void damagedDisc_data();
    void damagedDisc();
    void everyOneOfNinetyNineTracksIsReached();

private:
    SoundVerdict heard() const { return judgeSound(m_recorder->last(WindowMs), Tones); }
    void writeDisc(const QByteArray &cue, const QByteArray &bin);

    std::unique_ptr<QTemporaryDir> m_drive;
    std::unique_ptr<SinkRecorder> m_recorder;
    std::unique_ptr<TMediaPlayer> m_player;
};

void TestDamagedDiscs::initTestCase()
{
    REQUIRE_TEST_SINK();
}

void TestDamagedDiscs::init()
{
    m_drive = std::make_unique<QTemporaryDir>();
    QVERIFY(m_drive->isValid());
    m_recorder = std::make_unique<SinkRecorder>();
    QVERIFY(m_recorder->start());
}

void TestDamagedDiscs::cleanup()
{
    m_player.reset();
    m_recorder.reset();
    m_drive.reset();
}

void TestDamagedDiscs::writeDisc(const QByteArray &cue, const QByteArray &bin)
{
    QFile cueFile(m_drive->filePath(QStringLiteral("disc.cue")));
    QVERIFY(cueFile.open(QIODevice::WriteOnly));
    QCOMPARE(cueFile.write(cue), cue.size());
    if (bin.isNull())
        return;
    QFile binFile(m_drive->filePath(QStringLiteral("disc.bin")));
    QVERIFY(binFile.open(QIODevice::WriteOnly));
    QCOMPARE(binFile.write(bin), bin.size());
}

void TestDamagedDiscs::damagedDisc_data()
{
    QTest::addColumn<QByteArray>("cue");
    QTest::addColumn<QByteArray>("bin"); // null: no BIN file at all
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<int>("tracks");

    const QByteArray bin = fourTones();
    const qsizetype trackBytes = qsizetype(TrackFrames) * BytesPerFrame;

    QTest::newRow("intact, for comparison") << FourTrackCue << bin << Expect::Plays << 4;
    QTest::newRow("BIN ends inside the last track")
        << FourTrackCue << bin.left(trackBytes * 3 + trackBytes / 2) << Expect::Plays << 4;
    QTest::newRow("BIN ends before the last track starts")
        << FourTrackCue << bin.left(trackBytes * 2 + trackBytes / 2) << Expect::Plays << 3;
    QTest::newRow("BIN ends before the second track starts")
        << FourTrackCue << bin.left(trackBytes / 2) << Expect::Plays << 1;
    QTest::newRow("BIN of zero bytes") << FourTrackCue << QByteArray("") << Expect::Absent << 0;
    QTest::newRow("BIN not a whole number of frames")
        << FourTrackCue << bin.left(trackBytes * 4 - 1000) << Expect::Plays << 4;
    QTest::newRow("BIN missing") << FourTrackCue << QByteArray() << Expect::Absent << 0;
    QTest::newRow("BIN is a folder")
        << QByteArray("FILE \".\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n")
        << QByteArray() << Expect::Absent << 0;
    QTest::newRow("track starting past the end of the data")
        << QByteArray(FourTrackCue).replace("INDEX 01 00:06:00", "INDEX 01 59:00:00") << bin
        << Expect::Plays << 3;
    QTest::newRow("empty CUE") << QByteArray("") << bin << Expect::Absent << 0;
    QTest::newRow("no tracks") << QByteArray("FILE \"disc.bin\" BINARY\n") << bin << Expect::Absent
                               << 0;
    QTest::newRow("binary junk as CUE")
        << QByteArray(bin.mid(1000, 3000)) << bin << Expect::Absent << 0;
    // libcdio then reads the BIN named like the CUE.
    QTest::newRow("tracks without FILE")
        << QByteArray(FourTrackCue).replace("FILE \"disc.bin\" BINARY\n", "") << bin
        << Expect::Plays << 4;
    QTest::newRow("unquoted FILE name")
        << QByteArray(FourTrackCue).replace("\"", "") << bin << Expect::Plays << 4;
    // Files that are not raw little-endian CD audio would be heard as noise.
    QTest::newRow("FLAC file") << QByteArray(FourTrackCue).replace("BINARY", "FLAC")
                               << noise(bin.size()) << Expect::Absent << 0;
    QTest::newRow("big-endian file")
        << QByteArray(FourTrackCue).replace("BINARY", "MOTOROLA") << bin << Expect::Absent << 0;
    // libcdio reads the BIN named like the CUE whatever the sheet says; here that is a stray file.
    QTest::newRow("FILE names another BIN than the CUE's own")
        << QByteArray(FourTrackCue).replace("disc.bin", "tones.bin") << noise(bin.size())
        << Expect::Absent << 0;
    QTest::newRow("file type missing")
        << QByteArray(FourTrackCue).replace(" BINARY", "") << bin << Expect::Absent << 0;
    QTest::newRow("track without INDEX 01")
        << QByteArray(FourTrackCue).replace("    INDEX 01 00:02:00\n", "") << bin << Expect::Absent
        << 0;
    QTest::newRow("frames field above 74")
        << QByteArray(FourTrackCue).replace("00:02:00", "00:01:99") << bin << Expect::Absent << 0;
    QTest::newRow("seconds field above 59")
        << QByteArray(FourTrackCue).replace("00:02:00", "00:77:00") << bin << Expect::Absent << 0;
    QTest::newRow("time that is not a number")
        << QByteArray(FourTrackCue).replace("00:02:00", "aa:bb:cc") << bin << Expect::Absent << 0;
    QTest::newRow("tracks running backwards")
        << QByteArray(FourTrackCue).replace("00:04:00", "00:01:00") << bin << Expect::Absent << 0;
    // libcdio numbers the tracks in order of appearance.
    QTest::newRow("track numbers out of order")
        << QByteArray(FourTrackCue).replace("TRACK 02", "TRACK 07") << bin << Expect::Plays << 4;
    QTest::newRow("unknown track mode")
        << QByteArray(FourTrackCue).replace("TRACK 02 AUDIO", "TRACK 02 MODE9/1234") << bin
        << Expect::Absent << 0;
    QTest::newRow("line of 100 kB")
        << QByteArray(FourTrackCue).append("REM ").append(QByteArray(100000, 'x')).append('\n')
        << bin << Expect::Absent << 0;
    QTest::newRow("ninety-nine tracks") << cueSheet(99, 6) << bin << Expect::Plays << 99;
    QTest::newRow("a hundred tracks") << cueSheet(100, 6) << bin << Expect::Absent << 0;
}

void TestDamagedDiscs::damagedDisc()
{
    QFETCH(QByteArray, cue);
    QFETCH(QByteArray, bin);
    QFETCH(Expect, expect);
    QFETCH(int, tracks);

    writeDisc(cue, bin);
    m_player = std::make_unique<TMediaPlayer>(m_drive->filePath(QStringLiteral("disc.cue")));
    m_player->componentLoaded();
    QVERIFY(m_player->isOpen());
    QCOMPARE(m_player->tracks(), tracks);

    if (expect == Expect::Absent) {
        QCOMPARE(m_player->mode(), TMediaPlayer::mpOpen);
        m_player->play();
        m_player->next();
        m_player->pause();
        m_player->previous();
        QVERIFY(m_player->error() != 0);
        QCOMPARE(m_player->mode(), TMediaPlayer::mpOpen);
        QCOMPARE(m_player->position(), std::uint32_t(0));
        QTest::qWait(WindowMs * 2);
        QCOMPARE(heard().kind, SoundVerdict::Silence);
        return;
    }

    const Toc toc = m_player->toc();
    QCOMPARE(toc.trackCount(), tracks);
    QVERIFY(toc.leadOut > toc.tracks.constLast().start);
    m_player->play();
    QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
    const double first = tracks > 4 ? 400 : Tones.at(0);
    QTRY_VERIFY_WITH_TIMEOUT(
        heard().kind == SoundVerdict::Tone && heard().frequency == first, SoundDeadlineMs);

    // The last track: what is there plays, and where the data ends the disc ends; the rest of the
    // device keeps working.
    for (int i = 1; i < tracks; ++i)
        m_player->next();
    QCOMPARE(tmsfTrack(m_player->position()), tracks);
    const qsizetype mark = m_recorder->size();
    // The last track is shorter than the sound server's prebuffer: it must still play out.
    QTRY_COMPARE_WITH_TIMEOUT(m_player->positionFrame(), toc.leadOut, 10000);
    QCOMPARE(m_player->mode(), TMediaPlayer::mpStopped);
    QTest::qWait(WindowMs);
    const QByteArray tail = m_recorder->since(mark);
    for (qsizetype at = 0; at + qsizetype(4) * 4410 <= tail.size(); at += qsizetype(4) * 4410)
        QVERIFY2(judgeSound(tail.mid(at, qsizetype(4) * 4410), Tones).kind != SoundVerdict::Noise,
            "the end of a damaged disc was heard as noise");
    m_player->play();
    QCOMPARE(tmsfTrack(m_player->position()), 1);
    m_player->stop();
    m_player->rewind();
    QCOMPARE(m_player->position(), makeTmsf(1, 0, 0, 0));
}

void TestDamagedDiscs::everyOneOfNinetyNineTracksIsReached()
{
    writeDisc(cueSheet(99, 6), fourTones());
    m_player = std::make_unique<TMediaPlayer>(m_drive->filePath(QStringLiteral("disc.cue")));
    m_player->componentLoaded();
    QCOMPARE(m_player->tracks(), 99);
    for (int track = 1; track <= 99; ++track) {
        QCOMPARE(tmsfTrack(m_player->position()), track);
        m_player->next();
    }
    QCOMPARE(tmsfTrack(m_player->position()), 99); // forward on the last track stays there
    for (int track = 99; track >= 1; --track) {
        m_player->previous(); // within the first second of each track: the one before
        QCOMPARE(tmsfTrack(m_player->position()), std::max(track - 1, 1));
    }
}

QTEST_GUILESS_MAIN(TestDamagedDiscs)
#include "tst_damageddiscs.moc"
