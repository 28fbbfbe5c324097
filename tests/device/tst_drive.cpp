// SPDX-License-Identifier: GPL-3.0-or-later
// The drive class on a drive: unmodified libcdio and paranoia reading /dev/sr0, emulated with
// umockdev from the generated images, with the faults a real drive has.

#include "cddrive.h"
#include "discrules.h"
#include "emulateddrive.h"

#include <QTest>

#include <linux/cdrom.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

/// Reads frames `first`..`first + count` the way the engine does, in steps; with their C2
/// error pointers into `errors` when given.
QByteArray readAll(CdDrive &cd, int first, int count, QByteArray *errors = nullptr)
{
    constexpr int Step = 6;
    QByteArray out(qsizetype(count) * BytesPerFrame, '\0');
    if (errors)
        errors->fill('\x55', qsizetype(count) * CdDrive::C2BytesPerFrame);
    for (int at = 0; at < count; at += Step) {
        auto *flags = errors
            ? reinterpret_cast<quint8 *>(errors->data()) + qsizetype(at) * CdDrive::C2BytesPerFrame
            : nullptr;
        cd.readAudio(first + at, std::min(Step, count - at),
            out.data() + qsizetype(at) * BytesPerFrame, flags);
    }
    return out;
}

bool flagged(const QByteArray &errors, qsizetype byte)
{
    return (quint8(errors[byte / 8]) & (0x80 >> (byte % 8))) != 0;
}

/// Where the C2 pointers `errors` of `got` are wrong: a byte flagged that came right, or one
/// that came wrong unflagged (the emulated drive's damage changes every byte it touches).
QString misflagged(const QByteArray &got, const QByteArray &errors, const QByteArray &want)
{
    for (qsizetype byte = 0; byte < want.size(); ++byte) {
        if (flagged(errors, byte) != (got[byte] != want[byte]))
            return QStringLiteral("byte %1 of frame %2: %3")
                .arg(byte % BytesPerFrame)
                .arg(byte / BytesPerFrame)
                .arg(flagged(errors, byte) ? "flagged, came right" : "came wrong, unflagged");
    }
    return {};
}

/// The frames (counted from `first`) with any C2 pointer set.
QList<int> flaggedFrames(const QByteArray &errors, int first)
{
    QList<int> frames;
    for (qsizetype at = 0; at < errors.size(); at += CdDrive::C2BytesPerFrame) {
        if (errors.mid(at, CdDrive::C2BytesPerFrame).count('\0') != CdDrive::C2BytesPerFrame)
            frames.append(first + int(at / CdDrive::C2BytesPerFrame));
    }
    return frames;
}

QList<int> range(int first, int last)
{
    QList<int> frames;
    for (int frame = first; frame <= last; ++frame)
        frames.append(frame);
    return frames;
}

/// The READ CDs that asked for C2 error pointers.
int c2Asks(const EmulatedDrive &drive)
{
    int asks = 0;
    for (const EmulatedDrive::Command &read : drive.commands("READ CD"))
        asks += read.errorField != 0 ? 1 : 0;
    return asks;
}

/// One READ CD of `count` audio frames from `frame` sent straight to `node`, its error field
/// `field`: what came back (empty on failure), and the sense key and ASC of a failure.
struct Packet
{
    QByteArray data;
    int senseKey = 0;
    int asc = 0;
};
Packet readCdPacket(const QString &node, int frame, int count, int field, int blockBytes)
{
    Packet packet;
    const int fd = ::open(node.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return packet;
    QByteArray data(qsizetype(count) * blockBytes, '\x55');
    request_sense sense {};
    cdrom_generic_command command {};
    command.cmd[0] = 0xBE;
    command.cmd[1] = 1 << 2; // CD-DA
    command.cmd[2] = static_cast<unsigned char>(frame >> 24);
    command.cmd[3] = static_cast<unsigned char>(frame >> 16);
    command.cmd[4] = static_cast<unsigned char>(frame >> 8);
    command.cmd[5] = static_cast<unsigned char>(frame);
    command.cmd[8] = static_cast<unsigned char>(count);
    command.cmd[9] = static_cast<unsigned char>(0x10 | (field << 1));
    command.buffer = reinterpret_cast<unsigned char *>(data.data());
    command.buflen = unsigned(data.size());
    command.sense = &sense;
    command.data_direction = CGC_DATA_READ;
    if (::ioctl(fd, CDROM_SEND_PACKET, &command) == 0) {
        packet.data = data;
    } else {
        const auto *bytes = reinterpret_cast<const unsigned char *>(&sense);
        packet.senseKey = bytes[2] & 0x0F;
        packet.asc = bytes[12];
    }
    ::close(fd);
    return packet;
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

bool isSilent(const QByteArray &frame)
{
    return frame.count('\0') == frame.size();
}

/// Frames the drive was asked for, over every READ CD.
int framesAsked(const EmulatedDrive &drive)
{
    int frames = 0;
    for (const EmulatedDrive::Command &read : drive.commands("READ CD"))
        frames += read.count;
    return frames;
}

} // namespace

Q_DECLARE_METATYPE(CdDrive::ReadResult)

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
        // As the INQUIRY names it; an image has no model.
        QCOMPARE(cd->model(), QStringLiteral("EMULATE CD-ROM DRIVE"));
        QString error;
        QCOMPARE(CdDrive::open(disc, &error)->model(), QString());
    }

    // Opening a disc reads its table of contents and nothing of its audio, not even to guess its
    // byte order (the start of up to every track, and on from a silent start until sound).
    void openingReadsNoAudio_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::newRow("four tones") << image("tones");
        QTest::newRow("a silent first track") << image("silentfirst");
    }
    void openingReadsNoAudio()
    {
        QFETCH(QString, disc);
        EmulatedDrive drive;
        QVERIFY(drive.insert(disc));
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        QCOMPARE(cd->toc().trackCount(), drive.disc().tracks().size());
        QCOMPARE(drive.commands("READ CD").size(), 0);

        // The first read reads what it is asked and nothing else: no check of the drive, no
        // track's start to guess its byte order from.
        char frame[BytesPerFrame];
        const int last = cd->toc().leadOut - 1;
        QCOMPARE(cd->readAudio(last, 1, frame), CdDrive::ReadResult::Read);
        QCOMPARE(QByteArray(frame, BytesPerFrame), drive.disc().frames(last, 1));
        const QList<EmulatedDrive::Command> reads = drive.commands("READ CD");
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.constFirst().frame, last);
    }

    // Chords, not tones: paranoia aligns its overlapping reads by their sound, and a pure tone
    // repeats itself, so a misaligned read of it would pass for a right one.
    void cdTextFromTheDrive()
    {
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("titled")));
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        // A drive's CD-Text is read apart from its table: it may take the drive seconds.
        QVERIFY(cd->titles().isEmpty());
        const DiscTitles titles = cd->readTitles();
        QCOMPARE(titles.title, QStringLiteral("Morning Tones"));
        QCOMPARE(titles.performer, QStringLiteral("The Sine Waves"));
        QCOMPARE(titles.tracks.value(1).title, QStringLiteral("Dawn"));
        QCOMPARE(titles.tracks.value(2).title, QStringLiteral("Caf\u00e9"));
        // Not checked: track 2's performer. libcdio 2.1 skips the empty string of track 1 in the
        // drive's packs and gives "Guest" to track 1 (images take the sheet's lines instead).
        QVERIFY(!titles.tracks.contains(3));
        QVERIFY(!drive.commands("READ TOC").isEmpty());
    }

    void cdTextThatFailsItsCheckIsNotShown_data()
    {
        QTest::addColumn<int>("pack");
        QTest::newRow("the first title pack") << 0;
        QTest::newRow("a pack within a title") << 1;
    }
    void cdTextThatFailsItsCheckIsNotShown()
    {
        QFETCH(int, pack);
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("titled")));
        drive.damageCdText(pack);
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        QCOMPARE(cd->readTitles(), DiscTitles());
        QVERIFY(!drive.commands("READ TOC").isEmpty());
    }

    void aDriveGoneHoldsNoDisc_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::addColumn<int>("errorNumber");
        QTest::newRow("node answers ENODEV") << false << ENODEV;
        QTest::newRow("node answers ENXIO") << false << ENXIO;
        QTest::newRow("node removed") << true << 0;
    }
    void aDriveGoneHoldsNoDisc()
    {
        QFETCH(bool, unplugged);
        QFETCH(int, errorNumber);
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("tones")));
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        if (unplugged)
            drive.unplug();
        else
            drive.setGone(errorNumber);
        QVERIFY(cd->poll());
        QVERIFY(cd->toc().isEmpty());
        char frame[BytesPerFrame];
        QCOMPARE(cd->readAudio(0, 1, frame), CdDrive::ReadResult::NoDisc);
        QVERIFY(isSilent(QByteArray(frame, BytesPerFrame)));

        // Back: the same handle finds the disc again.
        if (unplugged)
            drive.plug();
        else
            drive.setGone(0);
        QVERIFY(cd->poll());
        QCOMPARE(cd->toc().leadOut, drive.disc().leadOut());
    }

    // With C2 error pointers or without, a clean disc costs the same READ CDs.
    void everyFrameAsOnTheDisc_data()
    {
        QTest::addColumn<bool>("withErrors");
        QTest::newRow("audio alone") << false;
        QTest::newRow("with C2 error pointers") << true;
    }
    void everyFrameAsOnTheDisc()
    {
        QFETCH(bool, withErrors);
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("chords")));
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        QVERIFY(cd->reportsErrors());
        const int count = cd->toc().leadOut;
        QByteArray errors;
        const QByteArray got = readAll(*cd, 0, count, withErrors ? &errors : nullptr);
        QCOMPARE(differingFrames(got, drive.disc().frames(0, count), 0), QList<int> {});
        QCOMPARE(framesAsked(drive), count); // each frame once: no read verified by another
        const int reads = int(drive.commands("READ CD").size());
        QCOMPARE(reads, (count + 5) / 6); // one a step of readAll()
        QCOMPARE(c2Asks(drive), withErrors ? reads : 0);
        if (withErrors)
            QCOMPARE(errors.count('\0'), errors.size());
    }

    // Soft damage: the read succeeds with samples wrong, and the C2 pointers say exactly which
    // bytes; the frames around come clear.
    void c2FlagsExactlyWhatCameWrong_data()
    {
        QTest::addColumn<int>("every");
        QTest::addColumn<int>("run");
        QTest::addColumn<int>("times");
        QTest::newRow("a tenth of the samples, every read") << 10 << 1 << -1;
        QTest::newRow("long runs across frames") << 1000 << 600 << -1;
        QTest::newRow("mended by the second read") << 10 << 1 << 1;
    }
    void c2FlagsExactlyWhatCameWrong()
    {
        QFETCH(int, every);
        QFETCH(int, run);
        QFETCH(int, times);
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("chords")));
        drive.damageSamples(300, 329, every, run, times);
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        QVERIFY(cd->reportsErrors());
        const int from = 295;
        const int count = CdDrive::MaxReadFrames;
        const QByteArray want = drive.disc().frames(from, count);
        for (int pass = 0; pass < 2; ++pass) {
            QByteArray got(qsizetype(count) * BytesPerFrame, '\x55');
            QByteArray errors(qsizetype(count) * CdDrive::C2BytesPerFrame, '\x55');
            QCOMPARE(
                cd->readAudio(from, count, got.data(), reinterpret_cast<quint8 *>(errors.data())),
                CdDrive::ReadResult::Read);
            const bool mended = pass > 0 && times == 1;
            QCOMPARE(flaggedFrames(errors, from), mended ? QList<int> {} : range(300, 319));
            const QString wrong = misflagged(got, errors, want);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        QCOMPARE(drive.commands("READ CD").size(), 2);
    }

    // C2 pointers straight from the emulated drive, in both forms, and its refusal without them.
    void theDrivesErrorField_data()
    {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<int>("field");
        QTest::newRow("01b: 294 bytes a frame") << true << 1;
        QTest::newRow("10b: 296, with the block error byte") << true << 2;
        QTest::newRow("no C2: invalid field in CDB") << false << 1;
        QTest::newRow("11b is reserved") << true << 3;
    }
    void theDrivesErrorField()
    {
        QFETCH(bool, supported);
        QFETCH(int, field);
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("chords")));
        drive.setC2Supported(supported);
        drive.damageSamples(301, 301, 7);
        const int blockBytes = BytesPerFrame + (field == 2 ? 296 : 294);
        const Packet packet = readCdPacket(drive.devicePath(), 300, 3, field, blockBytes);
        const QList<EmulatedDrive::Command> reads = drive.commands("READ CD");
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.constFirst().errorField, field);
        if (!supported || field == 3) {
            QVERIFY(packet.data.isEmpty());
            QCOMPARE(packet.senseKey, 0x05);
            QCOMPARE(packet.asc, 0x24);
            return;
        }
        QCOMPARE(packet.data.size(), 3 * blockBytes);
        const QByteArray want = drive.disc().frames(300, 3);
        for (int i = 0; i < 3; ++i) {
            const QByteArray block = packet.data.mid(qsizetype(i) * blockBytes, blockBytes);
            const QByteArray errors = block.mid(BytesPerFrame, CdDrive::C2BytesPerFrame);
            const QString wrong = misflagged(block.left(BytesPerFrame), errors,
                want.mid(qsizetype(i) * BytesPerFrame, BytesPerFrame));
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            QCOMPARE(flaggedFrames(errors, 0).isEmpty(), i != 1);
            if (field == 2) {
                quint8 all = 0;
                for (const char byte : errors)
                    all |= quint8(byte);
                QCOMPARE(quint8(block[BytesPerFrame + 294]), all);
                QCOMPARE(block[BytesPerFrame + 295], '\0');
            }
        }
    }

    // Without C2 pointers a read is what it was: an image, a drive whose page says it has none
    // (never asked), and one that claims them and refuses the ask (asked once, then read as
    // before, at once, and never asked again).
    void withoutC2ReadsAsBefore_data()
    {
        QTest::addColumn<bool>("isImage");
        QTest::addColumn<bool>("claimed");
        QTest::addColumn<int>("asks");
        QTest::newRow("a disc image") << true << false << 0;
        QTest::newRow("a drive without them") << false << false << 0;
        QTest::newRow("a drive that claims and refuses them") << false << true << 1;
    }
    void withoutC2ReadsAsBefore()
    {
        QFETCH(bool, isImage);
        QFETCH(bool, claimed);
        QFETCH(int, asks);
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("chords")));
        drive.setC2Supported(false);
        drive.setC2Claimed(claimed);
        std::unique_ptr<CdDrive> cd;
        if (isImage) {
            QString error;
            cd = CdDrive::open(image("chords"), &error);
        } else {
            cd = openDrive(drive);
        }
        QVERIFY(cd);
        QCOMPARE(cd->reportsErrors(), claimed);
        drive.clearLog();
        const int count = 60;
        QByteArray errors;
        const QByteArray got = readAll(*cd, 290, count, &errors);
        QCOMPARE(differingFrames(got, drive.disc().frames(290, count), 290), QList<int> {});
        QCOMPARE(errors.count('\0'), errors.size());
        QVERIFY(!cd->reportsErrors());
        if (isImage)
            return;
        QCOMPARE(c2Asks(drive), asks);
        QCOMPARE(drive.commands("READ CD").size(), (count + 5) / 6 + asks);
        // The capabilities page was read with the drive's open, not again for C2.
        QCOMPARE(drive.commands("MODE SENSE").size(), 0);
    }

    // One read is one request: the drive's answer as it came, with no retry (a drive can take a
    // second over each failed read, and only the reader knows whether the sound can wait), with
    // C2 error pointers or without.
    void aReadIsAskedOnceAndSaysWhatCame_data()
    {
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("errorNumber");
        QTest::addColumn<CdDrive::ReadResult>("first");
        QTest::addColumn<CdDrive::ReadResult>("again");
        QTest::addColumn<bool>("withErrors");
        using Result = CdDrive::ReadResult;
        for (const bool withErrors : {false, true}) {
            const char *with = withErrors ? ", with C2" : "";
            QTest::addRow("a scratch fails every read%s", with)
                << -1 << 0 << Result::Unreadable << Result::Unreadable << withErrors;
            QTest::addRow("a read that fails once%s", with)
                << 1 << 0 << Result::Unreadable << Result::Read << withErrors;
            QTest::addRow("a drive gone is no scratch%s", with)
                << 0 << ENODEV << Result::NoDisc << Result::NoDisc << withErrors;
        }
    }
    void aReadIsAskedOnceAndSaysWhatCame()
    {
        QFETCH(int, times);
        QFETCH(int, errorNumber);
        QFETCH(CdDrive::ReadResult, first);
        QFETCH(CdDrive::ReadResult, again);
        QFETCH(bool, withErrors);
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("chords")));
        if (times != 0)
            drive.failReads(300, 309, times);
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        drive.setGone(errorNumber);
        const int from = 290;
        const int count = CdDrive::MaxReadFrames;
        for (const CdDrive::ReadResult want : {first, again}) {
            QByteArray got(qsizetype(count) * BytesPerFrame, '\x55');
            QByteArray errors(qsizetype(count) * CdDrive::C2BytesPerFrame, '\x55');
            drive.clearLog();
            QCOMPARE(cd->readAudio(from, count, got.data(),
                         withErrors ? reinterpret_cast<quint8 *>(errors.data()) : nullptr),
                want);
            if (want == CdDrive::ReadResult::Read)
                QCOMPARE(got, drive.disc().frames(from, count));
            else
                QVERIFY(isSilent(got));
            if (withErrors)
                QCOMPARE(errors.count('\0'), errors.size());
            // One request, whatever became of it (a drive gone answers no packet as such).
            QCOMPARE(drive.commands().size(), 1);
        }
    }

    void speedAskedBeforeReadingAndAfterADiscChange()
    {
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("tones")));
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        char frame[BytesPerFrame];
        cd->readAudio(0, 1, frame);
        QVERIFY(drive.firstReadMs() >= 0);
        QList<EmulatedDrive::Command> speeds = drive.commands("CDROM_SELECT_SPEED");
        speeds += drive.commands("SET CD SPEED");
        QVERIFY(!speeds.isEmpty());
        QVERIFY(speeds.constFirst().ms <= drive.firstReadMs());
        for (int speed : drive.speedsAsked())
            QVERIFY2(speed >= 1 && speed <= 8, qPrintable(QString::number(speed)));

        const int before = int(drive.speedsAsked().size());
        QVERIFY(drive.insert(image("chords")));
        QVERIFY(cd->poll());
        QVERIFY(drive.speedsAsked().size() > before);
        QVERIFY(drive.speedsAsked().constLast() <= 8);
    }

    void ejectOpensTheTrayAndADiscPutBackIsSeen()
    {
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("tones")));
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        QVERIFY(cd->canEject());
        QVERIFY(cd->eject());
        QCOMPARE(drive.ejects(), 1);
        QVERIFY(drive.trayOpen());
        QVERIFY(cd->toc().isEmpty());
        QVERIFY(!cd->poll());

        drive.putBack();
        QVERIFY(cd->poll());
        QCOMPARE(cd->toc().leadOut, drive.disc().leadOut());
    }

    void enhancedDiscAudioEndsBeforeTheSessionGap()
    {
        EmulatedDrive drive;
        QVERIFY(drive.insert(image("enhanced"), true));
        const std::unique_ptr<CdDrive> cd = openDrive(drive);
        QVERIFY(cd);
        const Toc &toc = cd->toc();
        QCOMPARE(toc.tracks.constLast().session, 2);
        QCOMPARE(toc.tracks.constLast().start, drive.disc().lastSessionStart());
        const int end = drive.disc().audioEnd();
        QCOMPARE(audioEnd(toc, 0), end);
        QCOMPARE(playStart(toc, end), -1);
        // The last second of audio reads as on the disc, though the gap behind it cannot be read.
        const QByteArray got = readAll(*cd, end - FramesPerSecond, FramesPerSecond);
        QCOMPARE(differingFrames(got, drive.disc().frames(end - FramesPerSecond, FramesPerSecond),
                     end - FramesPerSecond),
            QList<int> {});

        // A read that starts in the audio and runs on past its end is cut there: the drive is
        // asked nothing of the gap, whatever the table says lies beyond it.
        drive.clearLog();
        QByteArray across(qsizetype(CdDrive::MaxReadFrames) * BytesPerFrame, '\x55');
        QCOMPARE(cd->readAudio(end - 10, CdDrive::MaxReadFrames, across.data()),
            CdDrive::ReadResult::Read);
        constexpr qsizetype Inside = 10 * qsizetype(BytesPerFrame);
        QCOMPARE(across.left(Inside), drive.disc().frames(end - 10, 10));
        QVERIFY(isSilent(across.mid(Inside)));
        for (const EmulatedDrive::Command &read : drive.commands("READ CD"))
            QVERIFY2(read.frame + read.count <= end,
                qPrintable(QStringLiteral("frame %1 (%2 frames)").arg(read.frame).arg(read.count)));
    }
};

QTEST_GUILESS_MAIN(TestDrive)
#include "tst_drive.moc"
