// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulateddrive.h"

#include <umockdev.h>

#include <linux/cdrom.h>
#include <scsi/scsi.h>
#include <scsi/scsi_ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Emulates CD drives on umockdev. A program's ioctls on the device node arrive in onIoctl(), which
// works out the answer under the drive's mutex, logs it, and completes the call at once or from a
// thread that waits first. Raw packets go on from answer() through packet() and mmc(), and reads
// end in readCd(). The public methods change the disc or the faults in the same State, and the
// next command sees them. A disc change is made under the lock, but changed() announces it after
// the lock is released, because it takes the lock itself.
constexpr int FrameBytes = 2352;
constexpr int SamplesPerFrame = FrameBytes / 4; // stereo, 16 bits a channel
constexpr int C2Bytes = FrameBytes / 8; // a bit for each byte of audio
constexpr int DamageStep = 20000;
constexpr int SpeedUnitKb = 176; // kB/s of 1x, as drives count it (176.4)
constexpr int MaxSpeedX = 24;
constexpr int FastestSpeed = 999; // what the log says of "as fast as the drive goes"
// 1 MiB: 445 frames of 2352 bytes fit, 446 do not.
constexpr unsigned MaxPacketBytes = 1U << 20;

// MMC operation codes the emulated drive answers.
constexpr unsigned char OpTestUnitReady = 0x00;
constexpr unsigned char OpInquiry = 0x12;
constexpr unsigned char OpStartStopUnit = 0x1B;
constexpr unsigned char OpPreventAllow = 0x1E;
constexpr unsigned char OpReadToc = 0x43;
constexpr unsigned char OpModeSense10 = 0x5A;
constexpr unsigned char OpSetCdSpeed = 0xBB;
constexpr unsigned char OpReadCd = 0xBE;

// Sense keys and additional sense codes of the errors it reports.
struct Sense
{
    // Key 0 means success: a default Sense is the good answer, and packet() tests for it.
    unsigned char key = 0;
    unsigned char asc = 0;
};
constexpr Sense NotReadyNoMedium {0x02, 0x3A};
constexpr Sense MediumError {0x03, 0x11};
constexpr Sense IllegalRequest {0x05, 0x20};
constexpr Sense OutOfRange {0x05, 0x21};
constexpr Sense InvalidField {0x05, 0x24};
constexpr Sense MediumRemovalPrevented {0x05, 0x53};

// The first call fixes time zero for all drives of the process, so the times in their logs can be
// compared.
const std::chrono::steady_clock::time_point &clockStart()
{
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}

// Most significant byte first: 00 01 02 gives 258.
int bigEndian(const unsigned char *bytes, int length)
{
    int value = 0;
    for (int i = 0; i < length; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Fills from the last byte backwards; bits of `value` that do not fit are dropped. 34 in two bytes
// is 00 22.
void putBigEndian(unsigned char *bytes, int value, int length)
{
    for (int i = length - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<unsigned char>(value & 0xFF);
}

/// The process's testbed, made with the first drive and dropped with the last.
class Testbed
{
public:
    Testbed()
        : m_bed(umockdev_testbed_new())
    { }
    ~Testbed() { g_object_unref(m_bed); }
    Testbed(const Testbed &) = delete;
    Testbed &operator=(const Testbed &) = delete;
    UMockdevTestbed *get() const { return m_bed; }

    // Keeps only a weak reference, so the testbed lives as long as somebody holds the pointer, and
    // a later call makes a new one. The mutex keeps two threads from making one each.
    static std::shared_ptr<Testbed> shared()
    {
        static std::mutex mutex;
        static std::weak_ptr<Testbed> current;
        const std::lock_guard lock(mutex);
        std::shared_ptr<Testbed> bed = current.lock();
        if (!bed) {
            bed = std::make_shared<Testbed>();
            current = bed;
        }
        return bed;
    }

private:
    UMockdevTestbed *m_bed;
};

struct DataDeleter
{
    void operator()(UMockdevIoctlData *data) const { g_object_unref(data); }
};
using DataPtr = std::unique_ptr<UMockdevIoctlData, DataDeleter>;

// Follows the pointer stored at `offset` in `data` to `length` bytes of the caller's memory. What
// is written to the result goes back to the program when the ioctl is completed. On failure it
// warns, and callers check for null.
DataPtr resolve(UMockdevIoctlData *data, gsize offset, gsize length)
{
    GError *error = nullptr;
    DataPtr resolved(umockdev_ioctl_data_resolve(data, offset, length, &error));
    if (error) {
        qWarning("emulated drive: %s (offset %zu, %zu bytes)", error->message, offset, length);
        g_error_free(error);
    }
    return resolved;
}

// For ioctls whose argument is a number, not a pointer: the value is in the argument's own bytes,
// so nothing is resolved.
unsigned long argValue(UMockdevIoctlClient *client)
{
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    unsigned long value = 0;
    std::memcpy(&value, arg->data, std::min<size_t>(sizeof value, size_t(arg->data_len)));
    return value;
}

// Frames `first` to `last`, both included. It serves read errors, stalls and, inside SampleDamage,
// damaged samples.
struct FrameFault
{
    int first = 0;
    int last = 0;
    int times = -1; ///< reads left to hit; negative: every read
    int ms = 0; ///< stalls: how long
    // Whether a read of `count` frames from `frame` overlaps the range: for a fault at 100, five
    // frames from 96 hit and five from 95 do not. It uses nothing up; the caller lowers `times`,
    // and only when it is positive, so a negative count lasts and 0 is spent.
    bool hits(int frame, int count) const
    {
        return times != 0 && frame <= last && frame + count - 1 >= first;
    }
};

/// Samples a read returns wrong, flagged in C2: see EmulatedDrive::damageSamples().
struct SampleDamage
{
    FrameFault frames;
    int every = 1;
    int run = 1;
    /// Sets the C2 bits of the samples it damages in `frame` (C2Bytes bytes at `c2`).
    void flag(int frame, unsigned char *c2) const
    {
        // `times` is not looked at here: readCd() has already decided that this damage applies.
        if (frame < frames.first || frame > frames.last)
            return;
        // Counted from the start of the damaged range, so the pattern runs on across frames: with
        // every = 1000 and run = 1, sample 0 of the first frame is hit, then sample 412 of the
        // second (588 + 412).
        const qint64 base = qint64(frame - frames.first) * SamplesPerFrame;
        for (int sample = 0; sample < SamplesPerFrame; ++sample) {
            // A sample's four bytes are four C2 bits, so two samples share a byte: sample 2 sets
            // 0xF0 in c2[1], sample 3 sets 0x0F there.
            if ((base + sample) % every < run)
                c2[sample / 2] |= sample % 2 == 0 ? 0xF0 : 0x0F;
        }
    }
};

/// Replaces every sample of the frame at `audio` whose four bytes `c2` flags.
void damageFlagged(unsigned char *audio, const unsigned char *c2)
{
    for (int sample = 0; sample < SamplesPerFrame; ++sample) {
        if ((c2[sample / 2] & (sample % 2 == 0 ? 0xF0 : 0x0F)) == 0)
            continue;
        for (int channel = 0; channel < 2; ++channel) {
            unsigned char *bytes = audio + qsizetype(sample) * 4 + qsizetype(channel) * 2;
            // Samples are signed 16-bit, low byte first.
            const auto value = qint16(quint16(bytes[0] | (bytes[1] << 8)));
            const auto wrong = quint16(EmulatedDrive::damagedValue(value));
            bytes[0] = static_cast<unsigned char>(wrong & 0xFF);
            bytes[1] = static_cast<unsigned char>(wrong >> 8);
        }
    }
}

/// The answer to one command: what the ioctl returns, and when.
struct Answer
{
    long result = 0;
    int errorNumber = 0;
    // 0 answers at once. onIoctl() sets -1 in its own copy when a thread has taken the answer
    // over.
    int delayMs = 0;
};

} // namespace

struct EmulatedDrive::State
{
    std::shared_ptr<Testbed> testbed;
    UMockdevIoctlBase *handler = nullptr;
    int index = 0;
    QString node;

    // Guards the members below. Those above are set up by the constructor and only read
    // afterwards, so they are used without it.
    mutable std::mutex mutex;
    // Wakes the threads in `pending` early when the drive is destroyed.
    std::condition_variable ending;
    bool closing = false;
    // One thread for each delayed answer. Finished ones stay in the list until the destructor
    // joins them.
    std::list<std::thread> pending;

    // Empty while the drive is unplugged; plugged() and the event methods rely on that.
    QString sysfs;
    EmulatedDisc disc;
    bool hasDisc = false;
    bool trayOpen = false;
    // The disc ejectLocked() put aside, for loadLocked() to bring back.
    EmulatedDisc ejected;
    bool mediaChanged = false;

    QList<FrameFault> readErrors;
    QList<SampleDamage> damages;
    // Decides whether READ CD accepts a request for C2, while c2Claimed only sets what mode page
    // 2A says. They are separate so that a drive can claim what it refuses.
    bool c2Supported = true;
    bool c2Claimed = true;
    QList<FrameFault> stalls;
    int nextReadStallMs = 0;
    int periodicEveryMs = 0;
    int periodicMs = 0;
    qint64 nextPeriodicMs = 0;
    int cdTextDelayMs = 0;
    int damagedCdTextPack = -1;
    int failureLatencyMs = 0;
    int openDelayMs = 0;
    int goneErrno = 0;
    int firstTrackNumber = -1; ///< numberTracksFrom(); -1: the disc's own numbers
    bool ejectRefused = false;
    bool eventsMuted = false;
    // Clients that have opened the node but sent no ioctl yet; the first one they send bears
    // openDelayMs.
    std::set<UMockdevIoctlClient *> freshClients;

    QList<Command> log;

    // On the umockdev thread.
    static gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self);
    static void onConnected(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self);
    static void onVanished(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self);
    // The caller holds the mutex here and in the methods down to loadLocked(). That is why a disc
    // change is only noted in `discChanged`: changed() locks the mutex itself and would deadlock.
    Answer answer(UMockdevIoctlClient *client, Command &command, bool *discChanged);
    Answer packet(UMockdevIoctlClient *client, Command &command, bool *discChanged);
    Sense mmc(const unsigned char *cdb, unsigned char *out, int length, Command &command,
        int *delayMs, bool *discChanged);
    Sense readCd(
        const unsigned char *cdb, unsigned char *out, int length, Command &command, int *delayMs);
    Answer tocEntry(UMockdevIoctlClient *client);
    Answer multiSession(UMockdevIoctlClient *client);
    /// The number the table of contents gives `track`.
    int reportedNumber(const EmulatedDisc::Track &track) const;
    void completeLater(UMockdevIoctlClient *client, Answer answer);
    bool ejectLocked();
    void loadLocked();

    // Anywhere.
    void changed(); ///< a disc change: the properties and the uevent (without the lock)
    bool muted() const;
    void add();
    void drop();
};

namespace {

// Minutes, seconds and frames count from 2 seconds (150 frames) before logical sector 0. Frame
// 10000 becomes 10150, which is 02:15:25.
void setMsf(cdrom_addr &address, unsigned char format, int frame)
{
    if (format == CDROM_LBA) {
        address.lba = frame;
        return;
    }
    const int absolute = frame + 150;
    address.msf.minute = static_cast<unsigned char>(absolute / (60 * 75));
    address.msf.second = static_cast<unsigned char>(absolute / 75 % 60);
    address.msf.frame = static_cast<unsigned char>(absolute % 75);
}

// These names go into the log, and ejects() and speedsAsked() search for them, so a name changed
// here must change there too.
QByteArray ioctlName(unsigned long request)
{
    switch (request) {
    case CDROMREADTOCHDR:
        return "CDROMREADTOCHDR";
    case CDROMREADTOCENTRY:
        return "CDROMREADTOCENTRY";
    case CDROMMULTISESSION:
        return "CDROMMULTISESSION";
    case CDROM_DRIVE_STATUS:
        return "CDROM_DRIVE_STATUS";
    case CDROM_DISC_STATUS:
        return "CDROM_DISC_STATUS";
    case CDROM_MEDIA_CHANGED:
        return "CDROM_MEDIA_CHANGED";
    case CDROMEJECT:
        return "CDROMEJECT";
    case CDROMCLOSETRAY:
        return "CDROMCLOSETRAY";
    case CDROM_SELECT_SPEED:
        return "CDROM_SELECT_SPEED";
    case CDROM_GET_CAPABILITY:
        return "CDROM_GET_CAPABILITY";
    case CDROM_LOCKDOOR:
        return "CDROM_LOCKDOOR";
    case CDROM_SEND_PACKET:
        return "CDROM_SEND_PACKET";
    case SCSI_IOCTL_GET_BUS_NUMBER:
        return "SCSI_IOCTL_GET_BUS_NUMBER";
    case SCSI_IOCTL_GET_IDLUN:
        return "SCSI_IOCTL_GET_IDLUN";
    default:
        return "ioctl 0x" + QByteArray::number(qulonglong(request), 16);
    }
}

// As with ioctlName(), the log queries compare these strings: READ CD, SET CD SPEED and START STOP
// UNIT.
QByteArray packetName(unsigned char opcode)
{
    switch (opcode) {
    case OpTestUnitReady:
        return "TEST UNIT READY";
    case OpInquiry:
        return "INQUIRY";
    case OpStartStopUnit:
        return "START STOP UNIT";
    case OpPreventAllow:
        return "PREVENT ALLOW MEDIUM REMOVAL";
    case OpReadToc:
        return "READ TOC";
    case OpModeSense10:
        return "MODE SENSE";
    case OpSetCdSpeed:
        return "SET CD SPEED";
    case OpReadCd:
        return "READ CD";
    default:
        return "packet 0x" + QByteArray::number(opcode, 16);
    }
}

} // namespace

gboolean EmulatedDrive::State::onIoctl(
    UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self)
{
    auto *state = static_cast<State *>(self);
    bool discChanged = false;
    Answer reply;
    {
        const std::lock_guard lock(state->mutex);
        Command command;
        command.ms = EmulatedDrive::now();
        command.name = ioctlName(umockdev_ioctl_client_get_request(client));
        // Even when the drive is closing or gone the ioctl gets an answer and a log entry, so the
        // program is not left waiting.
        if (state->closing) {
            reply = {-1, ENODEV, 0};
        } else if (state->goneErrno != 0) {
            reply = {-1, state->goneErrno, 0};
        } else {
            reply = state->answer(client, command, &discChanged);
        }
        // erase() finds the client only on its first ioctl. The open delay is added to the
        // command's own: 200 ms and 300 ms make 500.
        if (state->freshClients.erase(client) > 0)
            reply.delayMs += state->openDelayMs;
        command.failed = reply.result < 0;
        command.delayMs = std::max(reply.delayMs, 0);
        state->log.append(command);
        // Once `closing` is set no thread may join the list, since the destructor is walking it;
        // the answer then goes out below without its delay.
        if (reply.delayMs > 0 && !state->closing) {
            state->completeLater(client, reply);
            // Marks the answer as handed over, or it would be completed twice.
            reply.delayMs = -1;
        }
    }
    if (reply.delayMs >= 0)
        umockdev_ioctl_client_complete(client, reply.result, reply.errorNumber);
    // Only after the block above has released the mutex, which changed() needs.
    if (discChanged)
        state->changed();
    // Tells umockdev that the ioctl has been dealt with.
    return TRUE;
}

// The open itself is not held up. It is logged, and the client is remembered so that its first
// ioctl can be delayed.
void EmulatedDrive::State::onConnected(
    UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self)
{
    auto *state = static_cast<State *>(self);
    const std::lock_guard lock(state->mutex);
    state->freshClients.insert(client);
    Command command;
    command.ms = EmulatedDrive::now();
    command.name = "open";
    state->log.append(command);
}

// A client may close without any ioctl; without this its pointer would stay in the set.
void EmulatedDrive::State::onVanished(
    UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self)
{
    auto *state = static_cast<State *>(self);
    const std::lock_guard lock(state->mutex);
    state->freshClients.erase(client);
}

void EmulatedDrive::State::completeLater(UMockdevIoctlClient *client, Answer reply)
{
    // Keeps the client alive until the thread has answered it, even if the program closes the
    // device meanwhile.
    g_object_ref(client);
    pending.emplace_back([this, client, reply] {
        {
            // The inner block drops the lock before the call is completed, so umockdev is not
            // entered with the mutex held.
            std::unique_lock lock(mutex);
            // Waits out the delay, or until the drive closes. The program gets the same reply
            // either way, only sooner in the second case.
            ending.wait_for(
                lock, std::chrono::milliseconds(reply.delayMs), [this] { return closing; });
        }
        umockdev_ioctl_client_complete(client, reply.result, reply.errorNumber);
        g_object_unref(client);
    });
}

Answer EmulatedDrive::State::answer(
    UMockdevIoctlClient *client, Command &command, bool *discChanged)
{
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    const Answer noMedium {-1, ENOMEDIUM, 0};
    switch (request) {
    case CDROMREADTOCHDR: {
        if (!hasDisc)
            return noMedium;
        DataPtr data = resolve(arg, 0, sizeof(cdrom_tochdr));
        if (!data)
            return {-1, EFAULT, 0};
        auto *header = reinterpret_cast<cdrom_tochdr *>(data->data);
        header->cdth_trk0 = static_cast<__u8>(reportedNumber(disc.tracks().constFirst()));
        header->cdth_trk1 = static_cast<__u8>(reportedNumber(disc.tracks().constLast()));
        return {};
    }
    case CDROMREADTOCENTRY:
        return hasDisc ? tocEntry(client) : noMedium;
    case CDROMMULTISESSION:
        return hasDisc ? multiSession(client) : noMedium;
    case CDROM_DRIVE_STATUS:
        // An open tray comes first, then a disc, then an empty closed tray.
        return {trayOpen ? CDS_TRAY_OPEN : hasDisc ? CDS_DISC_OK : CDS_NO_DISC, 0, 0};
    case CDROM_DISC_STATUS: {
        if (!hasDisc)
            return {CDS_NO_DISC, 0, 0};
        const QList<EmulatedDisc::Track> &tracks = disc.tracks();
        const bool audio = std::any_of(tracks.cbegin(), tracks.cend(),
            [](const EmulatedDisc::Track &track) { return track.audio; });
        const bool data = std::any_of(tracks.cbegin(), tracks.cend(),
            [](const EmulatedDisc::Track &track) { return !track.audio; });
        return {audio && data ? CDS_MIXED : audio ? CDS_AUDIO : CDS_DATA_1, 0, 0};
    }
    case CDROM_MEDIA_CHANGED: {
        // Reports a change once: reading the flag clears it.
        const bool was = mediaChanged;
        mediaChanged = false;
        return {was ? 1 : 0, 0, 0};
    }
    case CDROMEJECT:
        if (ejectRefused)
            return {-1, EIO, 0};
        *discChanged = ejectLocked();
        command.value = 1;
        return {};
    case CDROMCLOSETRAY:
        *discChanged = trayOpen;
        // Must follow the line above, which reads trayOpen before this call clears it. Closing a
        // tray that is already closed is no disc change.
        loadLocked();
        return {};
    case CDROM_SELECT_SPEED: {
        const int speed = int(argValue(client));
        // 0 asks for full speed and is logged as 999, the same as 0xFFFF in SET CD SPEED.
        command.value = speed == 0 ? FastestSpeed : speed;
        return {};
    }
    case CDROM_GET_CAPABILITY:
        return {CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION
                | CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_DRIVE_STATUS | CDC_GENERIC_PACKET,
            0, 0};
    // Accepted without effect: whether an eject works depends on ejectRefused alone.
    case CDROM_LOCKDOOR:
        return {};
    case SCSI_IOCTL_GET_BUS_NUMBER: {
        DataPtr data = resolve(arg, 0, sizeof(int));
        if (!data)
            return {-1, EFAULT, 0};
        const int bus = 0;
        std::memcpy(data->data, &bus, sizeof bus);
        return {};
    }
    case SCSI_IOCTL_GET_IDLUN: {
        DataPtr data = resolve(arg, 0, 2 * sizeof(int));
        if (!data)
            return {-1, EFAULT, 0};
        // Target `index` on host 0, channel 0, LUN 0.
        const int ids[2] = {index, 0};
        std::memcpy(data->data, ids, sizeof ids);
        return {};
    }
    case CDROM_SEND_PACKET:
        return packet(client, command, discChanged);
    default:
        return {-1, EINVAL, 0};
    }
}

Answer EmulatedDrive::State::tocEntry(UMockdevIoctlClient *client)
{
    DataPtr data = resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(cdrom_tocentry));
    if (!data)
        return {-1, EFAULT, 0};
    // The program's struct is both question and answer: track and address format are read from it,
    // the rest is filled in.
    auto *entry = reinterpret_cast<cdrom_tocentry *>(data->data);
    entry->cdte_adr = 1;
    if (entry->cdte_track == CDROM_LEADOUT) {
        entry->cdte_ctrl = 0;
        entry->cdte_datamode = 0;
        setMsf(entry->cdte_addr, entry->cdte_format, disc.leadOut());
        return {};
    }
    for (const EmulatedDisc::Track &track : disc.tracks()) {
        // Compares the reported numbers: with tracks numbered from 5, a request for track 1
        // matches none and ends in EINVAL.
        if (reportedNumber(track) != entry->cdte_track)
            continue;
        // Control bits: one marks data, the lowest marks pre-emphasis.
        entry->cdte_ctrl = static_cast<__u8>(
            (track.audio ? 0 : CDROM_DATA_TRACK) | (track.preEmphasis ? 0x01 : 0));
        entry->cdte_datamode = track.audio ? 0 : 1;
        setMsf(entry->cdte_addr, entry->cdte_format, track.start);
        return {};
    }
    return {-1, EINVAL, 0};
}

// Shifts the disc's numbers so that its first track gets firstTrackNumber: from 5, track 3 of a
// disc that starts at 1 becomes 5 + 3 - 1 = 7.
int EmulatedDrive::State::reportedNumber(const EmulatedDisc::Track &track) const
{
    if (firstTrackNumber < 0)
        return track.number;
    return firstTrackNumber + track.number - disc.tracks().constFirst().number;
}

// On a single-session disc the flag is 0 and so is the session start.
Answer EmulatedDrive::State::multiSession(UMockdevIoctlClient *client)
{
    DataPtr data = resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(cdrom_multisession));
    if (!data)
        return {-1, EFAULT, 0};
    auto *session = reinterpret_cast<cdrom_multisession *>(data->data);
    session->xa_flag = disc.isMultiSession() ? 1 : 0;
    setMsf(session->addr, session->addr_format, disc.lastSessionStart());
    return {};
}

// Unwraps a raw packet: copies the request, reaches its data buffer if it has one, lets mmc() run
// the command and turns the sense into an ioctl result. The delay is kept for failures as well as
// successes.
Answer EmulatedDrive::State::packet(
    UMockdevIoctlClient *client, Command &command, bool *discChanged)
{
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    DataPtr gc = resolve(arg, 0, sizeof(cdrom_generic_command));
    if (!gc)
        return {-1, EFAULT, 0};
    // A copy to read from. Results are written into `gc`, which is what goes back to the program.
    cdrom_generic_command request;
    std::memcpy(&request, gc->data, sizeof request);
    command.name = packetName(request.cmd[0]);

    // The kernel refuses a transfer no drive command makes (a reader confused by a hostile table
    // may ask for one); umockdev would try to copy it whole.
    if (request.buflen > MaxPacketBytes)
        return {-1, EINVAL, 0};
    DataPtr buffer;
    // Without a buffer mmc() gets a null pointer and length 0, and its cases test for that.
    if (request.buffer && request.buflen > 0) {
        buffer = resolve(gc.get(), offsetof(cdrom_generic_command, buffer), request.buflen);
        if (!buffer)
            return {-1, EFAULT, 0};
    }
    int delayMs = 0;
    const Sense sense = mmc(request.cmd, buffer ? buffer->data : nullptr,
        buffer ? int(request.buflen) : 0, command, &delayMs, discChanged);
    if (sense.key == 0)
        return {0, 0, delayMs};

    // A CHECK CONDITION, as the kernel hands it on: the status, the sense data, EIO.
    const int checkCondition = 0x02;
    std::memcpy(gc->data + offsetof(cdrom_generic_command, stat), &checkCondition, sizeof(int));
    // The sense buffer is optional; without it the program learns only the status and EIO.
    if (request.sense) {
        DataPtr senseData
            = resolve(gc.get(), offsetof(cdrom_generic_command, sense), sizeof(request_sense));
        if (senseData) {
            unsigned char *bytes = senseData->data;
            std::memset(bytes, 0, sizeof(request_sense));
            // Fixed-format sense data: the key is in byte 2, the additional code in byte 12, and
            // byte 7 counts the 10 bytes that follow it.
            bytes[0] = 0x70;
            bytes[2] = sense.key;
            bytes[7] = 10;
            bytes[12] = sense.asc;
        }
    }
    return {-1, EIO, delayMs};
}

// Runs one command with the mutex held. Replies are cut to `length`, so a program may ask for the
// header alone first. What the log should show goes into `command`.
Sense EmulatedDrive::State::mmc(const unsigned char *cdb, unsigned char *out, int length,
    Command &command, int *delayMs, bool *discChanged)
{
    switch (cdb[0]) {
    case OpTestUnitReady:
        return hasDisc ? Sense {} : NotReadyNoMedium;
    case OpInquiry: {
        // The 31 counts the bytes after the fifth: 36 - 5.
        unsigned char inquiry[36] = {0x05, 0x80, 0x05, 0x02, 31};
        // Fixed-width, space-padded fields, no terminating zero.
        std::copy_n("EMULATE ", 8, inquiry + 8);
        std::copy_n("CD-ROM DRIVE    ", 16, inquiry + 16);
        std::copy_n("1.00", 4, inquiry + 32);
        if (out)
            std::memcpy(out, inquiry, size_t(std::min<int>(length, sizeof inquiry)));
        return {};
    }
    case OpModeSense10: {
        // Page 2A alone, or every page there is, which is page 2A here.
        command.value = cdb[2] & 0x3F;
        if (command.value != 0x2A && command.value != 0x3F)
            return InvalidField;
        unsigned char page[8 + 28] = {};
        // The length field does not count its own two bytes: 36 - 2 = 34. The page below does the
        // same: 28 - 2 = 26.
        putBigEndian(page, int(sizeof page) - 2, 2);
        unsigned char *caps = page + 8;
        caps[0] = 0x2A;
        caps[1] = 26;
        caps[2] = 0x03; // reads CD-R and CD-RW
        caps[4] = 0x71; // plays audio, reads multi-session and mode 2
        caps[5] = 0x03; // CD-DA by READ CD, and its stream is accurate
        if (c2Claimed)
            caps[5] |= 0x10; // C2 error pointers
        caps[6] = 0x29; // locks, ejects; a tray
        caps[7] = 0x03; // separate volume and mute
        // 24 * 176 = 4224 kB/s, as both the maximum and the current speed.
        putBigEndian(caps + 8, MaxSpeedX * SpeedUnitKb, 2);
        putBigEndian(caps + 14, MaxSpeedX * SpeedUnitKb, 2);
        if (out)
            std::memcpy(out, page, size_t(std::min<int>(length, sizeof page)));
        return {};
    }
    case OpReadToc: {
        // Only format 5, CD-Text, is answered here; the table of contents itself is served by the
        // CDROMREADTOC ioctls.
        if ((cdb[2] & 0x0F) != 5)
            return InvalidField;
        if (!hasDisc)
            return NotReadyNoMedium;
        *delayMs = cdTextDelayMs;
        QByteArray packs = disc.cdTextPacks();
        // Pack 2 gives byte 2 * 18 + 9 = 45. One bit is flipped there after the CRC was computed,
        // so the pack no longer matches it.
        const qsizetype damaged = qsizetype(damagedCdTextPack) * 18 + 9; // within its text
        if (damagedCdTextPack >= 0 && damaged < packs.size())
            packs[damaged] = char(packs[damaged] ^ 0x04);
        QByteArray reply(4, '\0');
        // The length leaves out its own two bytes but counts the other two of the header: three
        // packs give 54 + 2 = 56, no CD-Text gives 2.
        putBigEndian(reinterpret_cast<unsigned char *>(reply.data()), int(packs.size()) + 2, 2);
        reply += packs;
        if (out)
            std::memcpy(out, reply.constData(), size_t(std::min<qsizetype>(length, reply.size())));
        return {};
    }
    case OpStartStopUnit: {
        // Logged before anything can refuse the command. ejects() reads the two low bits: 2 is an
        // eject, 3 a load.
        command.value = cdb[4];
        const bool loadEject = cdb[4] & 0x02;
        const bool start = cdb[4] & 0x01;
        if (loadEject && !start) {
            if (ejectRefused)
                return MediumRemovalPrevented;
            *discChanged = ejectLocked();
        } else if (loadEject) {
            *discChanged = trayOpen;
            // As with CDROMCLOSETRAY, trayOpen has to be read before this clears it.
            loadLocked();
        }
        return {};
    }
    case OpPreventAllow:
        return {};
    case OpSetCdSpeed: {
        const int kb = bigEndian(cdb + 2, 2);
        // The speed comes in kB/s and is logged as a multiple of 1x: 1411 / 176.4 rounds to 8.
        // 0xFFFF asks for full speed.
        command.value = kb == 0xFFFF ? FastestSpeed : int(std::lround(kb / 176.4));
        return {};
    }
    case OpReadCd: {
        const Sense sense = readCd(cdb, out, length, command, delayMs);
        // Only medium errors take this long, as if the drive had retried. It is a minimum: a
        // longer stall stands.
        if (sense.key == MediumError.key)
            *delayMs = std::max(*delayMs, failureLatencyMs);
        return sense;
    }
    default:
        return IllegalRequest;
    }
}

// The order matters: the C2 request is checked first, then stalls are applied, then disc, buffer
// and addresses are checked, then the faults, and only then is anything written to `out`. So a
// read that fails later has still been delayed and has used up its stalls.
Sense EmulatedDrive::State::readCd(
    const unsigned char *cdb, unsigned char *out, int length, Command &command, int *delayMs)
{
    const int first = bigEndian(cdb + 2, 4);
    const int count = bigEndian(cdb + 6, 3);
    command.frame = first;
    command.count = count;
    // A drive checks the command before it touches the disc: a refusal comes at once.
    const int errorField = (cdb[9] >> 1) & 0x03;
    command.errorField = errorField;
    if (errorField == 3 || (errorField != 0 && !c2Supported))
        return InvalidField;
    const int errorBytes = errorField == 0 ? 0 : errorField == 1 ? C2Bytes : C2Bytes + 2;
    // 2352, 2646 or 2648 bytes a frame. The blocks lie end to end in the buffer.
    const int blockBytes = FrameBytes + errorBytes;

    for (FrameFault &stall : stalls) {
        // Stalls that overlap do not add up: the longest sets the delay, but each one that matches
        // is used once.
        if (stall.hits(first, count)) {
            *delayMs = std::max(*delayMs, stall.ms);
            if (stall.times > 0)
                --stall.times;
        }
    }
    if (nextReadStallMs > 0) {
        *delayMs = std::max(*delayMs, nextReadStallMs);
        // Used up even if this read goes on to fail.
        nextReadStallMs = 0;
    }
    if (periodicEveryMs > 0 && command.ms >= nextPeriodicMs) {
        *delayMs = std::max(*delayMs, periodicMs);
        // The pause is counted from the end of the stall: every 1000 ms for 300 ms, a stall at
        // 5000 makes the next one due from 6300.
        nextPeriodicMs = command.ms + periodicMs + periodicEveryMs;
    }

    if (!hasDisc)
        return NotReadyNoMedium;
    if (count == 0)
        return {};
    if (!out || length < count * blockBytes)
        return InvalidField;
    for (int frame = first; frame < first + count; ++frame) {
        // One bad frame fails the whole read with nothing delivered. Outside the disc the address
        // is refused; inside the session gap it is a medium error.
        if (frame >= disc.leadOut() || frame < 0)
            return OutOfRange;
        if (!disc.readable(frame))
            return MediumError;
    }
    bool failed = false;
    // There is no early exit: each fault that overlaps this read spends one of its times on it.
    for (FrameFault &fault : readErrors) {
        if (fault.hits(first, count)) {
            failed = true;
            if (fault.times > 0)
                --fault.times;
        }
    }
    if (failed)
        return MediumError;
    // Pointers into `damages`, valid because the mutex is held and the list does not change before
    // the return.
    QList<const SampleDamage *> damaging;
    for (SampleDamage &damage : damages) {
        if (damage.frames.hits(first, count)) {
            damaging.append(&damage);
            // The last time may be used up here, yet the damage still applies to this read through
            // `damaging`.
            if (damage.frames.times > 0)
                --damage.frames.times;
        }
    }
    const QByteArray frames = disc.frames(first, count);
    for (int i = 0; i < count; ++i) {
        unsigned char *block = out + qsizetype(i) * blockBytes;
        std::memcpy(block, frames.constData() + qsizetype(i) * FrameBytes, FrameBytes);
        // Built even when the program did not ask for C2, because it also decides which samples
        // are spoilt; the damage is then silent.
        unsigned char c2[C2Bytes] = {};
        for (const SampleDamage *damage : std::as_const(damaging))
            damage->flag(first + i, c2);
        damageFlagged(block, c2);
        if (errorField == 0)
            continue;
        std::memcpy(block + FrameBytes, c2, C2Bytes);
        if (errorField == 2) {
            // The OR of all C2 bytes: not zero as soon as a single sample is flagged.
            block[FrameBytes + C2Bytes] = std::accumulate(c2, c2 + C2Bytes,
                static_cast<unsigned char>(0), [](unsigned char all, unsigned char byte) {
                    return static_cast<unsigned char>(all | byte);
                });
            block[FrameBytes + C2Bytes + 1] = 0;
        }
    }
    return {};
}

// Returns whether a disc left the drive, which is what calls for an event. Opening an empty drive
// returns false and keeps the disc put aside earlier.
bool EmulatedDrive::State::ejectLocked()
{
    const bool had = hasDisc;
    if (hasDisc)
        ejected = disc;
    hasDisc = false;
    disc = {};
    trayOpen = true;
    if (had)
        mediaChanged = true;
    return had;
}

// Does nothing while the tray is closed. If no disc was put aside, the tray closes empty.
void EmulatedDrive::State::loadLocked()
{
    if (!trayOpen)
        return;
    trayOpen = false;
    if (!ejected.isNull()) {
        disc = ejected;
        hasDisc = true;
        mediaChanged = true;
    }
}

void EmulatedDrive::State::changed()
{
    QByteArray path;
    bool media = false;
    {
        // Only the values are copied under the lock; the calls into umockdev are made without it.
        const std::lock_guard lock(mutex);
        path = sysfs.toUtf8();
        media = hasDisc;
    }
    if (path.isEmpty())
        return;
    // When muted, the property still follows the disc, so a program that looks finds the truth;
    // only the event is left out.
    if (muted()) {
        umockdev_testbed_set_property(
            testbed->get(), path.constData(), "ID_CDROM_MEDIA", media ? "1" : "0");
        return;
    }
    umockdev_testbed_set_property(
        testbed->get(), path.constData(), "ID_CDROM_MEDIA", media ? "1" : "0");
    // The properties are set before the uevent, so whoever it wakes finds them already there.
    umockdev_testbed_set_property(testbed->get(), path.constData(), "DISK_MEDIA_CHANGE", "1");
    umockdev_testbed_uevent(testbed->get(), path.constData(), "change");
}

bool EmulatedDrive::State::muted() const
{
    const std::lock_guard lock(mutex);
    return eventsMuted;
}

// Makes the device, attaches the handler and only then sets sysfs, which makes the drive count as
// plugged. If the device cannot be added, sysfs stays empty.
void EmulatedDrive::State::add()
{
    // umockdev's record format: the device, its node (N:, which makes /dev/srN), its udev
    // properties (E:) and sysfs attributes (A:).
    const QByteArray name = "sr" + QByteArray::number(index);
    const QByteArray minor = QByteArray::number(index);
    const QByteArray devName = node.toUtf8();
    // 11 is the kernel's major number for SCSI CD-ROM drives, and the drive's index is the minor.
    const QByteArray record = "P: /devices/emulated/" + name + "\nN: " + name + "\nE: DEVNAME="
        + devName + "\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: MAJOR=11\nE: MINOR=" + minor
        + "\nE: ID_CDROM=1\nE: ID_CDROM_CD=1\nE: ID_CDROM_MEDIA=0\nA: dev=11:" + minor
        + "\nA: removable=1\nA: ro=0\nA: size=0\n";
    GError *recordError = nullptr;
    if (!umockdev_testbed_add_from_string(testbed->get(), record.constData(), &recordError)) {
        qWarning("emulated drive: cannot add %s: %s", name.constData(), recordError->message);
        g_error_free(recordError);
        return;
    }
    const QByteArray path = "/sys/devices/emulated/" + name;
    GError *error = nullptr;
    umockdev_testbed_attach_ioctl(testbed->get(), devName.constData(), handler, &error);
    if (error) {
        qWarning("emulated drive: cannot answer %s: %s", devName.constData(), error->message);
        g_error_free(error);
    }
    const std::lock_guard lock(mutex);
    sysfs = QString::fromUtf8(path);
}

void EmulatedDrive::State::drop()
{
    QByteArray path;
    {
        const std::lock_guard lock(mutex);
        path = sysfs.toUtf8();
        // Cleared first, so a second call, such as the destructor's after unplug(), finds an empty
        // path and stops.
        sysfs.clear();
    }
    if (path.isEmpty())
        return;
    // Sent while the device still exists, because the event is addressed by its path.
    umockdev_testbed_uevent(testbed->get(), path.constData(), "remove");
    GError *error = nullptr;
    umockdev_testbed_detach_ioctl(testbed->get(), node.toUtf8().constData(), &error);
    if (error)
        g_error_free(error);
    umockdev_testbed_remove_device(testbed->get(), path.constData());
    // umockdev leaves the /sys/block link behind, and would refuse to make it again on a plug.
    gchar *root = umockdev_testbed_get_root_dir(testbed->get());
    const QByteArray link = QByteArray(root) + "/sys/block/sr" + QByteArray::number(index);
    g_free(root);
    ::unlink(link.constData());
}

// Goes by LD_PRELOAD, through which umockdev gets between a program and the kernel. `why` may be
// null and is set only when the answer is no.
bool EmulatedDrive::available(QString *why)
{
    const bool preloaded = qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("umockdev"));
    if (!preloaded && why)
        *why = QStringLiteral("not run under umockdev-wrapper: no emulated drive");
    return preloaded;
}

// Milliseconds on the clock that stamps the log, so a value taken here can bound a search in
// commands().
qint64 EmulatedDrive::now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - clockStart())
        .count();
}

EmulatedDrive::EmulatedDrive(int index)
    : m_state(std::make_shared<State>())
{
    clockStart();
    m_state->testbed = Testbed::shared();
    m_state->index = index;
    m_state->node = QStringLiteral("/dev/sr%1").arg(index);
    m_state->handler = umockdev_ioctl_base_new();
    // The handlers get the State, not the drive, which is why the destructor can keep it alive for
    // them.
    g_signal_connect(m_state->handler, "handle-ioctl", G_CALLBACK(&State::onIoctl), m_state.get());
    g_signal_connect(
        m_state->handler, "client-connected", G_CALLBACK(&State::onConnected), m_state.get());
    g_signal_connect(
        m_state->handler, "client-vanished", G_CALLBACK(&State::onVanished), m_state.get());
    // Last, because a program may open the node as soon as it exists and the handlers must be
    // connected by then.
    m_state->add();
}

EmulatedDrive::~EmulatedDrive()
{
    {
        const std::lock_guard lock(m_state->mutex);
        // From here on ioctls get ENODEV and no new thread is started.
        m_state->closing = true;
    }
    m_state->ending.notify_all();
    // Joined without the mutex, which each thread needs in order to wake up. The list can no
    // longer grow, as `closing` is set.
    for (std::thread &thread : m_state->pending)
        thread.join();
    m_state->drop();
    g_signal_handlers_disconnect_by_data(m_state->handler, m_state.get());
    g_object_unref(m_state->handler);
    // umockdev may be inside a handler of this drive right now (a program still reading it) and
    // disconnecting does not wait for it: the state outlives the drive, answering "gone", and
    // only the disc it held is let go.
    const std::lock_guard lock(m_state->mutex);
    m_state->disc = {};
    m_state->ejected = {};
    m_state->hasDisc = false;
    static std::mutex retiredMutex;
    static std::vector<std::shared_ptr<State>> retired;
    const std::lock_guard retiring(retiredMutex);
    // Kept until the process ends. The copy also means that the State is not destroyed while
    // `lock` still holds its mutex.
    retired.push_back(m_state);
}

QString EmulatedDrive::devicePath() const
{
    return m_state->node;
}

QString EmulatedDrive::sysfsPath() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->sysfs;
}

bool EmulatedDrive::insert(const EmulatedDisc &disc)
{
    // A null disc changes nothing, so a disc already in the drive stays.
    if (disc.isNull())
        return false;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->disc = disc;
        m_state->hasDisc = true;
        m_state->trayOpen = false;
        // Forgets a disc ejected earlier, or closing the tray later could bring it back in place
        // of this one.
        m_state->ejected = {};
        m_state->mediaChanged = true;
    }
    m_state->changed();
    return true;
}

bool EmulatedDrive::insert(const QString &cuePath, bool dataInSecondSession)
{
    return insert(EmulatedDisc::fromCueSheet(cuePath, dataInSecondSession));
}

// Takes the disc without an eject: the tray stays closed and the disc is not put aside. An empty
// drive sends no event.
void EmulatedDrive::remove()
{
    {
        const std::lock_guard lock(m_state->mutex);
        if (!m_state->hasDisc)
            return;
        m_state->disc = {};
        m_state->hasDisc = false;
        m_state->trayOpen = false;
        m_state->mediaChanged = true;
    }
    m_state->changed();
}

void EmulatedDrive::putBack()
{
    {
        const std::lock_guard lock(m_state->mutex);
        // loadLocked() works only on an open tray, so the tray counts as open first.
        m_state->trayOpen = true;
        m_state->loadLocked();
    }
    m_state->changed();
}

bool EmulatedDrive::hasDisc() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->hasDisc;
}

bool EmulatedDrive::trayOpen() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->trayOpen;
}

// Returns a copy, null when the drive is empty; later changes to the drive do not reach it.
EmulatedDisc EmulatedDrive::disc() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->disc;
}

// Disc, faults and log stay in the State, so plug() brings back the same drive.
void EmulatedDrive::unplug()
{
    m_state->drop();
}

void EmulatedDrive::plug()
{
    if (plugged())
        return;
    m_state->add();
    const QByteArray path = sysfsPath().toUtf8();
    umockdev_testbed_uevent(m_state->testbed->get(), path.constData(), "add");
}

bool EmulatedDrive::plugged() const
{
    return !sysfsPath().isEmpty();
}

void EmulatedDrive::failReads(int first, int last, int times)
{
    const std::lock_guard lock(m_state->mutex);
    // The final 0 is the stall time, which read errors do not use.
    m_state->readErrors.append({first, last, times, 0});
}

void EmulatedDrive::damageSamples(int first, int last, int every, int run, int times)
{
    const std::lock_guard lock(m_state->mutex);
    // `every` is at least 1 because flag() divides by it. A `run` of 0 damages nothing, one as
    // large as `every` damages each sample.
    m_state->damages.append({{first, last, times, 0}, std::max(every, 1), std::max(run, 0)});
}

// Steps towards zero and maybe past it, so the result stays within 16 bits and differs from the
// input: 32767 becomes 12767, 100 becomes -19900, -32768 becomes -12768.
qint16 EmulatedDrive::damagedValue(qint16 value)
{
    return qint16(value >= 0 ? value - DamageStep : value + DamageStep);
}

// Sets the claim as well, so setC2Claimed() has to come after it to make the two differ.
void EmulatedDrive::setC2Supported(bool supported)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->c2Supported = supported;
    m_state->c2Claimed = supported;
}

void EmulatedDrive::setC2Claimed(bool claimed)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->c2Claimed = claimed;
}

void EmulatedDrive::setFailureLatency(int ms)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->failureLatencyMs = ms;
}

void EmulatedDrive::stallReads(int first, int last, int ms, int times)
{
    const std::lock_guard lock(m_state->mutex);
    // FrameFault holds `times` before `ms`, the reverse of the parameters.
    m_state->stalls.append({first, last, times, ms});
}

void EmulatedDrive::stallNextRead(int ms)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->nextReadStallMs = ms;
}

void EmulatedDrive::stallPeriodically(int everyMs, int ms)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->periodicEveryMs = everyMs;
    m_state->periodicMs = ms;
    // 0 makes the next read stall at once; the interval counts from there. An `everyMs` of 0 turns
    // the stalls off.
    m_state->nextPeriodicMs = 0;
}

void EmulatedDrive::setCdTextDelay(int ms)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->cdTextDelayMs = ms;
}

void EmulatedDrive::damageCdText(int pack)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->damagedCdTextPack = pack;
}

void EmulatedDrive::setOpenDelay(int ms)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->openDelayMs = ms;
}

// Every ioctl fails with this errno until it is set back to 0. Opening the node is still logged.
void EmulatedDrive::setGone(int errorNumber)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->goneErrno = errorNumber;
}

// Does not touch C2 support, track numbering, refused ejects or muted events; each of those has
// its own setter.
void EmulatedDrive::clearFaults()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->readErrors.clear();
    m_state->damages.clear();
    m_state->stalls.clear();
    m_state->nextReadStallMs = 0;
    m_state->periodicEveryMs = 0;
    m_state->cdTextDelayMs = 0;
    m_state->damagedCdTextPack = -1;
    m_state->failureLatencyMs = 0;
    m_state->openDelayMs = 0;
    m_state->goneErrno = 0;
}

void EmulatedDrive::numberTracksFrom(int first)
{
    const std::lock_guard lock(m_state->mutex);
    // A negative value restores the disc's own numbers.
    m_state->firstTrackNumber = first;
}

void EmulatedDrive::refuseEject(bool refuse)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->ejectRefused = refuse;
}

void EmulatedDrive::muteEvents(bool mute)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->eventsMuted = mute;
}

// Sends the event with no change of disc behind it, and does so even when events are muted.
// Without a device it does nothing.
void EmulatedDrive::announceMediaChange()
{
    QByteArray path;
    {
        const std::lock_guard lock(m_state->mutex);
        path = m_state->sysfs.toUtf8();
    }
    if (path.isEmpty())
        return;
    umockdev_testbed_set_property(
        m_state->testbed->get(), path.constData(), "DISK_MEDIA_CHANGE", "1");
    umockdev_testbed_uevent(m_state->testbed->get(), path.constData(), "change");
}

void EmulatedDrive::announceDevice(
    const QByteArray &name, const QByteArray &devName, const char *action)
{
    const std::shared_ptr<Testbed> testbed = Testbed::shared();
    const QByteArray path = "/sys/devices/foreign/" + name;
    gchar *root = umockdev_testbed_get_root_dir(testbed->get());
    // Looks in the testbed's own tree: the device is added once and later calls send only the
    // event, so the `devName` of the first call stays.
    const bool made = ::access((QByteArray(root) + path).constData(), F_OK) == 0;
    g_free(root);
    if (!made) {
        // No node (N:): only the event says where it would be.
        const QByteArray record = "P: /devices/foreign/" + name + "\nE: DEVNAME=" + devName
            + "\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: ID_CDROM=1\nE: DISK_MEDIA_CHANGE=1\n";
        GError *error = nullptr;
        if (!umockdev_testbed_add_from_string(testbed->get(), record.constData(), &error)) {
            qWarning("emulated drive: cannot add %s: %s", name.constData(), error->message);
            g_error_free(error);
            return;
        }
    }
    umockdev_testbed_uevent(testbed->get(), path.constData(), action);
}

QList<EmulatedDrive::Command> EmulatedDrive::commands() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->log;
}

// `fromMs` is included and `toMs` is not, so ranges that meet do not count a command twice.
QList<EmulatedDrive::Command> EmulatedDrive::commands(
    const QByteArray &name, qint64 fromMs, qint64 toMs) const
{
    QList<Command> matching;
    const std::lock_guard lock(m_state->mutex);
    for (const Command &command : std::as_const(m_state->log)) {
        if (command.name == name && command.ms >= fromMs && command.ms < toMs)
            matching.append(command);
    }
    return matching;
}

int EmulatedDrive::readsBetween(qint64 fromMs, qint64 toMs) const
{
    return int(commands("READ CD", fromMs, toMs).size());
}

qint64 EmulatedDrive::firstReadMs() const
{
    const QList<Command> reads = commands("READ CD");
    // The log is in order of arrival, so the first match is the earliest. -1 if it holds no read.
    return reads.isEmpty() ? -1 : reads.constFirst().ms;
}

// Joins both ways of setting the speed, in order. Both log multiples of 1x, with 999 for full
// speed.
QList<int> EmulatedDrive::speedsAsked() const
{
    QList<int> speeds;
    const std::lock_guard lock(m_state->mutex);
    for (const Command &command : std::as_const(m_state->log)) {
        if (command.name == "CDROM_SELECT_SPEED" || command.name == "SET CD SPEED")
            speeds.append(command.value);
    }
    return speeds;
}

// Counts attempts, so refused ejects are included. For START STOP UNIT the two low bits must be 2,
// as 3 loads the disc.
int EmulatedDrive::ejects() const
{
    int count = 0;
    const std::lock_guard lock(m_state->mutex);
    for (const Command &command : std::as_const(m_state->log)) {
        const bool startStopEject
            = command.name == "START STOP UNIT" && (command.value & 0x03) == 0x02;
        if (command.name == "CDROMEJECT" || startStopEject)
            ++count;
    }
    return count;
}

// The clock runs on, so later entries still compare with earlier values of now().
void EmulatedDrive::clearLog()
{
    const std::lock_guard lock(m_state->mutex);
    m_state->log.clear();
}
