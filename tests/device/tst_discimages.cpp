// SPDX-License-Identifier: GPL-3.0-or-later
// Disc images on the real drive code (libcdio), with a sound output that plays nothing: what a
// user may point the player at, and what the disc itself says about its titles.

#include "cddrive.h"
#include "localpath.h"
#include "silentaudiooutput.h"
#include "tmediaplayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString DiscDir = QStringLiteral(SPINDECK_DISC_DIR);
// Far more than a player needs, far less than a device read without end reaches in seconds.
constexpr qint64 MemoryBoundKb = qint64(300) * 1024;
// open() waits this long for the drive at most; a frozen player would wait for ever.
constexpr qint64 OpenBoundMs = 3000;
// An image's change is the disc going in, changing or coming out: seen within this.
constexpr qint64 NoticeMs = 1000;

DeviceParts silentParts()
{
    DeviceParts parts = DeviceParts::standard();
    parts.makeOutput = [] { return std::make_unique<SilentAudioOutput>(); };
    return parts;
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

QByteArray readFile(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && out.write(content) == content.size();
}

/// Writes a disc image with mkdisc; true when it was made.
bool makeDisc(const QString &cue, const QStringList &tracks)
{
    return QProcess::execute(QStringLiteral(MKDISC), QStringList {cue} + tracks) == 0;
}

} // namespace

class TestDiscImages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unluckyFilesAreNoDisc_data();
    void unluckyFilesAreNoDisc();
    void playsANameThatIsNotUtf8();
    void playsTheFileTheSheetNames_data();
    void playsTheFileTheSheetNames();
    void noticesACopySwappedInUnderTheSameStamps();
    void noticesImageChangesAtOnce_data();
    void noticesImageChangesAtOnce();
    void readsTitlesFromTheSheet();
    void showsNoBadTitles();

private:
    /// Opens `path` as the device's disc, within the time a frozen player would not manage.
    void open(const QString &path)
    {
        m_player = std::make_unique<TMediaPlayer>(path, silentParts());
        QElapsedTimer clock;
        clock.start();
        m_player->open();
        QVERIFY2(clock.elapsed() < OpenBoundMs, qPrintable(QString::number(clock.elapsed())));
    }
    QString file(const QString &name) const { return m_folder->filePath(name); }
    /// tones.cue and its BIN copied into the test folder as `stem`.cue/.bin.
    bool copyTones(const QString &stem)
    {
        return copyFile(DiscDir + QStringLiteral("/tones.bin"), file(stem + QStringLiteral(".bin")))
            && QFile(DiscDir + QStringLiteral("/tones.cue"))
                   .copy(file(stem + QStringLiteral(".cue")));
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TMediaPlayer> m_player;
};

void TestDiscImages::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestDiscImages::cleanup()
{
    m_player.reset();
    m_folder.reset();
}

void TestDiscImages::unluckyFilesAreNoDisc_data()
{
    QTest::addColumn<QString>("kind");
    // Each would freeze the window (a pipe blocks its open for good) or flood memory (a device
    // is read without end), were it opened as the files of a disc.
    QTest::newRow("named pipe as the sheet") << "pipe-cue";
    QTest::newRow("named pipe as the sheet's BIN") << "pipe-bin";
    QTest::newRow("link to /dev/zero as the sheet") << "zero-cue";
    QTest::newRow("link to /dev/zero as the BIN") << "zero-bin";
    QTest::newRow("folder as the sheet") << "folder-cue";
    QTest::newRow("link to a folder as the sheet") << "link-folder-cue";
    QTest::newRow("link to a named pipe as the sheet") << "link-pipe-cue";
    QTest::newRow("named pipe as the sheet's CD-Text file") << "pipe-cdt";
}

void TestDiscImages::unluckyFilesAreNoDisc()
{
    QFETCH(QString, kind);
    QVERIFY(copyTones(QStringLiteral("disc")));
    const QString cue = file(QStringLiteral("disc.cue"));
    const QString bin = file(QStringLiteral("disc.bin"));
    const QString victim = kind.endsWith(QLatin1String("-bin")) ? bin : cue;
    QVERIFY(QFile::remove(victim));
    if (kind.startsWith(QLatin1String("pipe")))
        QCOMPARE(::mkfifo(localPath(victim).constData(), 0600), 0);
    else if (kind.startsWith(QLatin1String("zero")))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), victim));
    else if (kind == QLatin1String("folder-cue"))
        QVERIFY(QDir().mkdir(victim));
    else if (kind == QLatin1String("link-folder-cue"))
        QVERIFY(
            QDir().mkdir(file(QStringLiteral("folder"))) && QFile::link(file("folder"), victim));
    else if (kind == QLatin1String("link-pipe-cue"))
        QVERIFY(::mkfifo(localPath(file("pipe")).constData(), 0600) == 0
            && QFile::link(file(QStringLiteral("pipe")), victim));
    else if (kind == QLatin1String("pipe-cdt"))
        QVERIFY(::mkfifo(localPath(file("pipe")).constData(), 0600) == 0
            && writeFile(cue, "CDTEXTFILE \"pipe\"\n" + readFile(DiscDir + "/tones.cue")));

    open(cue);
    QCOMPARE(m_player->tracks(), 0);
    QCOMPARE(m_player->mode(), TMediaPlayer::mpOpen);
    // A second look (the media watch's) must not freeze or flood either.
    QTest::qWait(1500);
    QCOMPARE(m_player->tracks(), 0);
    QVERIFY2(residentKb() < MemoryBoundKb, qPrintable(QString::number(residentKb())));
    QElapsedTimer clock;
    clock.start();
    m_player->play();
    m_player->close();
    QVERIFY(clock.elapsed() < OpenBoundMs);
}

void TestDiscImages::playsANameThatIsNotUtf8()
{
    // An old Latin-1 name, byte for byte, in the sheet's FILE line too.
    const QByteArray stem = localPath(file(QStringLiteral("caf"))) + "\xe9";
    QCOMPARE(::symlink(localPath(DiscDir + QStringLiteral("/tones.bin")).constData(),
                 (stem + ".bin").constData()),
        0);
    QFile tones(DiscDir + QStringLiteral("/tones.cue"));
    QVERIFY(tones.open(QIODevice::ReadOnly));
    const QByteArray sheet = tones.readAll().replace("tones.bin", "caf\xe9.bin");
    const int fd = ::open((stem + ".cue").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, sheet.constData(), size_t(sheet.size())), ssize_t(sheet.size()));
    ::close(fd);

    open(pathFromLocal(stem + ".cue"));
    QCOMPARE(m_player->tracks(), 4);
    m_player->close();
    ::unlink((stem + ".cue").constData());
    ::unlink((stem + ".bin").constData());
}

// A sheet whose FILE line names another file of its folder than the one named after it plays
// that file; one that names a file of another folder stays no disc.
void TestDiscImages::playsTheFileTheSheetNames_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("besideItsOwnBin");
    QTest::addColumn<bool>("plays");
    QTest::newRow("another file of the folder") << "music.bin" << false << true;
    QTest::newRow("beside another disc named after the sheet") << "Music File.bin" << true << true;
    QTest::newRow("a file of another folder") << "../elsewhere/music.bin" << false << false;
}

void TestDiscImages::playsTheFileTheSheetNames()
{
    QFETCH(QString, named);
    QFETCH(bool, besideItsOwnBin);
    QFETCH(bool, plays);
    QVERIFY(QDir().mkpath(file(QStringLiteral("disc"))) && QDir().mkpath(file("elsewhere")));
    const QString cue = file(QStringLiteral("disc/disc.cue"));
    const QString bin = file(QStringLiteral("disc/") + named);
    const QByteArray sheet = readFile(DiscDir + QStringLiteral("/titled.cue"));
    QVERIFY(sheet.contains("\"titled.bin\""));
    QVERIFY(writeFile(cue, QByteArray(sheet).replace("titled.bin", named.toUtf8())));
    QVERIFY(copyFile(DiscDir + QStringLiteral("/titled.bin"), bin));
    if (besideItsOwnBin)
        QVERIFY(copyFile(DiscDir + QStringLiteral("/chords.bin"), file("disc/disc.bin")));

    open(cue);
    QString error;
    const std::unique_ptr<CdDrive> drive = CdDrive::open(cue, &error);
    QVERIFY(drive);
    if (!plays) {
        QCOMPARE(m_player->tracks(), 0);
        QVERIFY(drive->toc().isEmpty());
        return;
    }
    // The disc and the titles of the sheet, the sound of the file it names.
    QCOMPARE(m_player->tracks(), 3);
    QCOMPARE(m_player->titles().title, QStringLiteral("Morning Tones"));
    const QByteArray want = readFile(bin);
    QCOMPARE(drive->toc().leadOut, int(want.size() / BytesPerFrame));
    QByteArray got(qsizetype(CdDrive::MaxReadFrames) * BytesPerFrame, '\0');
    for (const int frame : {0, drive->toc().leadOut - CdDrive::MaxReadFrames}) {
        QCOMPARE(
            drive->readAudio(frame, CdDrive::MaxReadFrames, got.data()), CdDrive::ReadResult::Read);
        QCOMPARE(got, want.mid(qsizetype(frame) * BytesPerFrame, got.size()));
    }

    // The file it names is watched as the disc's own.
    m_player->play();
    QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
    QCOMPARE(::utimensat(AT_FDCWD, localPath(bin).constData(), nullptr, 0), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->mode(), TMediaPlayer::mpStopped, 10000);
}

void TestDiscImages::noticesACopySwappedInUnderTheSameStamps()
{
    // Two discs whose files have the same names and sizes, only their sound differs.
    QVERIFY(QDir().mkdir(file(QStringLiteral("a"))) && QDir().mkdir(file(QStringLiteral("b"))));
    QVERIFY(makeDisc(file(QStringLiteral("a/disc.cue")), {QStringLiteral("tone:400:4")}));
    QVERIFY(makeDisc(file(QStringLiteral("b/disc.cue")), {QStringLiteral("tone:800:4")}));
    const QByteArray playing = localPath(file(QStringLiteral("a/disc.bin")));
    const QByteArray other = localPath(file(QStringLiteral("b/disc.bin")));
    struct stat before
    {
    };
    QCOMPARE(::stat(playing.constData(), &before), 0);

    open(file(QStringLiteral("a/disc.cue")));
    QCOMPARE(m_player->tracks(), 1);
    QSignalSpy changed(m_player.get(), &TMediaPlayer::changed);
    m_player->play();
    QTRY_COMPARE(m_player->mode(), TMediaPlayer::mpPlaying);

    // As `cp -p` and rsync leave it: same size, same modification time, another file.
    const timespec stamps[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, other.constData(), stamps, 0), 0);
    QCOMPARE(::rename(other.constData(), playing.constData()), 0);
    struct stat after
    {
    };
    QCOMPARE(::stat(playing.constData(), &after), 0);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

    // A new disc is in: the old one stops playing, as when a disc is changed in a drive.
    QTRY_COMPARE_WITH_TIMEOUT(m_player->mode(), TMediaPlayer::mpStopped, 3000);
    QVERIFY(changed.count() >= 2);
    QCOMPARE(m_player->tracks(), 1);
}

void TestDiscImages::noticesImageChangesAtOnce_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("discAfter");
    QTest::newRow("replaced by a copy") << QStringLiteral("replace") << true;
    QTest::newRow("touched") << QStringLiteral("touch") << true;
    QTest::newRow("its BIN touched") << QStringLiteral("touch bin") << true;
    QTest::newRow("removed") << QStringLiteral("remove") << false;
    QTest::newRow("put back") << QStringLiteral("put back") << true;
}

void TestDiscImages::noticesImageChangesAtOnce()
{
    QFETCH(QString, change);
    QFETCH(bool, discAfter);
    QVERIFY(QDir().mkdir(file(QStringLiteral("copy"))));
    QVERIFY(copyTones(QStringLiteral("tones")) && copyTones(QStringLiteral("copy/tones")));
    const QString cue = file(QStringLiteral("tones.cue"));
    open(cue);
    const int tracks = m_player->tracks();
    QVERIFY(tracks > 0);
    if (change == QLatin1String("put back")) {
        QVERIFY(QFile::rename(cue, file(QStringLiteral("away.cue"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_player->toc().trackCount(), 0, 10000);
    } else {
        // Playing, any new look at the disc shows: the device stops as for a disc changed.
        m_player->play();
        QCOMPARE(m_player->mode(), TMediaPlayer::mpPlaying);
    }

    QElapsedTimer clock;
    clock.start();
    if (change == QLatin1String("replace")) {
        QVERIFY(::rename(localPath(file(QStringLiteral("copy/tones.cue"))).constData(),
                    localPath(cue).constData())
            == 0);
    } else if (change.startsWith(QLatin1String("touch"))) {
        const QString touched
            = change.endsWith(QLatin1String("bin")) ? file(QStringLiteral("tones.bin")) : cue;
        QCOMPARE(::utimensat(AT_FDCWD, localPath(touched).constData(), nullptr, 0), 0);
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(cue));
    } else {
        QVERIFY(QFile::rename(file(QStringLiteral("away.cue")), cue));
    }
    const TMediaPlayer::TMPModes mode = discAfter ? TMediaPlayer::mpStopped : TMediaPlayer::mpOpen;
    QTRY_COMPARE_WITH_TIMEOUT(m_player->mode(), mode, 10000);
    QVERIFY2(clock.elapsed() < NoticeMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_player->toc().trackCount(), discAfter ? tracks : 0);
}

void TestDiscImages::readsTitlesFromTheSheet()
{
    open(DiscDir + QStringLiteral("/titled.cue"));
    const DiscTitles titles = m_player->titles();
    QCOMPARE(titles.title, QStringLiteral("Morning Tones"));
    QCOMPARE(titles.performer, QStringLiteral("The Sine Waves"));
    QCOMPARE(titles.tracks.value(1), (TrackTitle {QStringLiteral("Dawn"), {}}));
    QCOMPARE(
        titles.tracks.value(2), (TrackTitle {QStringLiteral("Café"), QStringLiteral("Guest")}));
    QVERIFY(!titles.tracks.contains(3));
    QCOMPARE(trackTitleText(titles, 3), QStringLiteral("Track 3"));
}

void TestDiscImages::showsNoBadTitles()
{
    open(DiscDir + QStringLiteral("/badtext.cue"));
    QCOMPARE(m_player->tracks(), 3);
    const DiscTitles titles = m_player->titles();
    QCOMPARE(titles.title, QString()); // binary
    QCOMPARE(titles.performer, QStringLiteral("Café")); // Latin-1
    QVERIFY(!titles.tracks.contains(1)); // empty
    QVERIFY(!titles.tracks.contains(2)); // a terminal escape
    QVERIFY(titles.tracks.value(3).title.startsWith(QLatin1String("long long")));
    QVERIFY(titles.tracks.value(3).title.size() <= MaxTitleLength);
}

QTEST_GUILESS_MAIN(TestDiscImages)
#include "tst_discimages.moc"
