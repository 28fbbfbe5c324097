// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "emulateddisc.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <limits>
#include <memory>

/// A CD drive emulated with umockdev: a block device /dev/srN (major 11, minor N) with its sysfs
/// device (subsystem block, DEVNAME, ID_CDROM=1, dev=11:N) in the process's umockdev testbed,
/// whose ioctls and MMC packets are answered from an EmulatedDisc. Unmodified libcdio and
/// libcdio-paranoia, in this process or in a child, read it as a real drive.
///
/// The process must run under `umockdev-wrapper` (the preload that routes /dev and /sys to the
/// testbed; see available()); children it starts inherit the preload and the testbed
/// (UMOCKDEV_DIR). Several drives live in one testbed at once; the testbed goes with the last.
///
/// Answered: CDROMREADTOCHDR, CDROMREADTOCENTRY (control bits: data, pre-emphasis),
/// CDROMMULTISESSION, CDROM_DRIVE_STATUS, CDROM_MEDIA_CHANGED (set by every disc change, cleared
/// when read), CDROMEJECT, CDROMCLOSETRAY, CDROM_SELECT_SPEED, CDROM_GET_CAPABILITY,
/// CDROM_LOCKDOOR, SCSI_IOCTL_GET_BUS_NUMBER and SCSI_IOCTL_GET_IDLUN; through CDROM_SEND_PACKET:
/// TEST UNIT READY, INQUIRY, MODE SENSE(10) page 2A, READ TOC format 5 (CD-Text), READ CD (0xBE,
/// with or without C2 error pointers), START STOP UNIT (eject and load), SET CD SPEED, PREVENT
/// ALLOW MEDIUM REMOVAL. Anything else fails (EINVAL, or ILLEGAL REQUEST for a packet) and is
/// logged as such. A failed read is what the kernel makes of a drive's CHECK CONDITION: EIO, the
/// packet's stat set, sense key 3 / ASC 0x11 in its sense buffer.
///
/// C2 error pointers: READ CD's error field (byte 9, bits 2-1) 01b appends 294 bytes to each
/// frame's 2352, a bit for each byte of its audio, the most significant bit first; 10b appends
/// those, a block error byte (their OR) and a pad byte: 296. The drive has them unless
/// setC2Supported(false).
///
/// Every command is logged with its time (commands(), the queries below), so a test can ask
/// "was the speed asked before the first read", "no reads in this interval", "eject sent".
///
/// Thread-safe: umockdev answers on a thread of its own, the test scripts faults and changes
/// discs from any thread. Stalled answers complete from threads of this object, which its
/// destructor ends (each stall ends early then).
class EmulatedDrive
{
public:
    /// What reached the drive.
    struct Command
    {
        qint64 ms = 0; ///< when it arrived: EmulatedDrive::now()'s clock
        QByteArray name; ///< the ioctl ("CDROM_SELECT_SPEED") or packet ("READ CD", "INQUIRY")
        int frame = -1; ///< READ CD: the first frame asked for
        int count = 0; ///< READ CD: frames asked for
        int value = -1; ///< a speed asked (x, 176.4 kB/s each), a START STOP UNIT's byte 4...
        int errorField = 0; ///< READ CD: the C2 error field asked (0 none, 1: 294 bytes, 2: 296)
        bool failed = false; ///< answered with an error
        int delayMs = 0; ///< how long the answer was held back (stalls, a slow open...)
    };

    /// Whether emulated drives can work in this process (it runs under umockdev-wrapper); when
    /// not, `why` says so, for a QSKIP or QFAIL.
    static bool available(QString *why = nullptr);
    /// Milliseconds on the clock the command log uses (steady, shared by all drives).
    static qint64 now();

    /// Plugs /dev/sr`index` in, empty (tray closed, no disc).
    explicit EmulatedDrive(int index = 0);
    /// Unplugs the drive; stalled answers end at once.
    ~EmulatedDrive();
    EmulatedDrive(const EmulatedDrive &) = delete;
    EmulatedDrive &operator=(const EmulatedDrive &) = delete;

    QString devicePath() const; ///< "/dev/srN"
    QString sysfsPath() const; ///< the device in the testbed's /sys (for uevents); empty unplugged

    // The disc. Each change sets the media-changed flag, sets the device's ID_CDROM_MEDIA
    // property (1 with a disc, 0 without) and sends a "change" uevent with DISK_MEDIA_CHANGE=1.

    /// Puts `disc` in (closing the tray): a disc change. Returns false for a null disc.
    bool insert(const EmulatedDisc &disc);
    /// Shorthand: the image at `cuePath`, its data tracks in a second session when asked.
    bool insert(const QString &cuePath, bool dataInSecondSession = false);
    /// Takes the disc out, leaving the tray closed on an empty drive.
    void remove();
    /// Closes the tray on the disc that was ejected (as a user pushing it back in).
    void putBack();
    bool hasDisc() const;
    bool trayOpen() const;
    EmulatedDisc disc() const;

    // Plugging: "remove" and "add" uevents, the node and the sysfs device gone and back.

    void unplug();
    void plug();
    bool plugged() const;

    // Faults. Frames are the disc's logical sectors; a READ CD touching any frame of a range
    // gets the range's fault.

    /// Reads of frames `first`..`last` (inclusive) fail with a medium error: always (times < 0)
    /// or only the first `times` reads that touch the range.
    void failReads(int first, int last, int times = -1);
    /// Every read answered with a medium error takes `ms` (0: at once), as on a real drive,
    /// which retries inside before it gives up. Where a stall holds the same read, the longer
    /// of the two wins.
    void setFailureLatency(int ms);
    /// Reads of frames `first`..`last` take `ms` before they answer: always (times < 0) or the
    /// first `times` reads that touch the range.
    void stallReads(int first, int last, int ms, int times = 1);
    /// The next read of any frame takes `ms`.
    void stallNextRead(int ms);
    /// Every read issued `everyMs` or more after the end of the previous such stall takes
    /// `ms` (the first one included); 0 turns it off.
    void stallPeriodically(int everyMs, int ms);
    /// Soft damage, as a scratch the drive's error correction could not mend: reads of frames
    /// `first`..`last` succeed, with some samples wrong and flagged in the C2 error pointers
    /// (when asked), always (times < 0) or only the first `times` reads that touch the range;
    /// later reads bring the frames as on the disc. Counting stereo samples from the first
    /// frame's first, sample p is damaged when p % `every` < `run`: (10, 1) damages a tenth of
    /// them, each between good ones; (n, n) all of them. Both channels of a damaged sample come
    /// back as damagedValue() of what the disc holds.
    void damageSamples(int first, int last, int every, int run = 1, int times = -1);
    /// What a damaged channel value `value` comes back as: loud, and never the value itself.
    static qint16 damagedValue(qint16 value);
    /// Whether the drive has C2 error pointers (mode page 2A says so, READ CD answers the error
    /// field). Without, the page says no and a READ CD asking for them fails with ILLEGAL
    /// REQUEST, invalid field in CDB (sense 5, ASC 0x24). A drive property: clearFaults() keeps
    /// it.
    void setC2Supported(bool supported);
    /// Whether mode page 2A says the drive has C2 error pointers, whatever it does with the
    /// field (a drive may claim them and refuse the ask); setC2Supported() sets both.
    void setC2Claimed(bool claimed);
    /// A READ TOC format 5 (CD-Text) takes `ms`.
    void setCdTextDelay(int ms);
    /// The drive returns CD-Text pack number `pack` (from 0) with a bit of its text flipped, its
    /// CRC left as it was; -1 ends it.
    void damageCdText(int pack);
    /// The first command on each newly opened descriptor takes `ms`: how a slow open looks from
    /// libcdio, which opens and then asks at once.
    void setOpenDelay(int ms);
    /// Every command fails with `errorNumber` (ENODEV, ENXIO: a USB drive pulled while its node
    /// is still there); 0 ends it.
    void setGone(int errorNumber);
    /// Ends every fault above.
    void clearFaults();

    // Drives that answer what no drive should, and events that do not come.

    /// The table of contents numbers the tracks from `first` (0, or running past 99, as a broken
    /// drive or a hostile disc may say); -1 gives back the disc's own numbers.
    void numberTracksFrom(int first);
    /// Ejects fail as a locked door makes them: CDROMEJECT with EIO, a START STOP UNIT that
    /// ejects with ILLEGAL REQUEST (medium removal prevented). The disc stays in.
    void refuseEject(bool refuse);
    /// While muted, disc changes send no uevent (the kernel may see only how a quick swap ends);
    /// the media-changed flag and the properties change as ever.
    void muteEvents(bool mute);
    /// Sends a "change" uevent with DISK_MEDIA_CHANGE=1 and leaves the disc as it is.
    void announceMediaChange();
    /// Sends udev's `action` ("add", "change", "remove") for a block device `name` of this
    /// process's testbed, made on first use, that says it is a CD drive and whose DEVNAME is
    /// `devName`, wherever that points. Needs a drive alive (the testbed goes with the last).
    static void announceDevice(
        const QByteArray &name, const QByteArray &devName, const char *action);

    // The log.

    QList<Command> commands() const;
    /// The commands named `name` that arrived in [fromMs, toMs).
    QList<Command> commands(const QByteArray &name, qint64 fromMs = 0,
        qint64 toMs = std::numeric_limits<qint64>::max()) const;
    /// READ CD packets that arrived in [fromMs, toMs).
    int readsBetween(qint64 fromMs, qint64 toMs) const;
    /// The first READ CD's time, -1 before any.
    qint64 firstReadMs() const;
    /// The speeds asked (CDROM_SELECT_SPEED and SET CD SPEED, in x), in order.
    QList<int> speedsAsked() const;
    /// Ejects sent (CDROMEJECT, or START STOP UNIT with LoEj and not Start).
    int ejects() const;
    void clearLog();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
