// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdiodrive.h"

#include "cdtext.h"
#include "cuesheet.h"
#include "discrules.h"
#include "localpath.h"
#include "regularfile.h"

#include <QLoggingCategory>

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

Q_LOGGING_CATEGORY(lcDrive, "spindeck.drive", QtWarningMsg)

namespace {

// A modest speed keeps a drive quiet and its reads steady; playback needs only 1x.
constexpr int DriveReadSpeed = 4;

// libcdio reports through a global handler; ours sends it to our logging category instead of
// stderr.
void logFromCdio(cdio_log_level_t level, const char *message)
{
    if (level >= CDIO_LOG_ERROR)
        qCWarning(lcDrive) << message;
    else
        qCDebug(lcDrive) << message;
}

// The errors that say the drive has no disc to read, or is gone (a USB drive pulled answers
// ENODEV or ENXIO while its node is still there): no scratch, and nothing to read again.
bool driveGone(int error)
{
    return error == ENODEV || error == ENXIO || error == ENOMEDIUM || error == EBADF;
}

// READ CD's error field (byte 9, bits 2-1): 01b, a bit for each byte of audio (294 bytes a frame
// after its 2352). The form with a block error byte adds nothing a reader of the bits needs.
constexpr int C2ErrorField = 0x01;
constexpr int C2BlockBytes = BytesPerFrame + CdDrive::C2BytesPerFrame;

constexpr int SenseIllegalRequest = 0x05;
constexpr int AscLbaOutOfRange = 0x21;

/// Whether a READ CD with the error field failed for the field: ILLEGAL REQUEST (a drive that
/// refuses it says "invalid field in CDB"; some say less), but not for an address off the disc.
bool refusedErrorField(const CdIo_t *cdio)
{
    cdio_mmc_request_sense_t *sense = nullptr;
    const int size = mmc_last_cmd_sense(cdio, &sense);
    const std::unique_ptr<cdio_mmc_request_sense_t, decltype(&std::free)> owned(sense, &std::free);
    if (size < int(offsetof(cdio_mmc_request_sense_t, asc)) + 1 || !sense)
        return false;
    return sense->sense_key == SenseIllegalRequest && sense->asc != AscLbaOutOfRange;
}

// A CD numbers its tracks from 1 to 99.
constexpr int LowestTrackNumber = 1;
constexpr int HighestTrackNumber = 99;

/// Whether a table's first track number and track count can be a CD's: a drive (or a hostile
/// disc) may say anything, and libcdio takes what it is told. A track 0 sends its track lookup
/// round for good, and a number past 99 has no place in a TMSF position.
bool trackNumbersPossible(int first, int count)
{
    return first >= LowestTrackNumber && count >= 1 && first + count - 1 <= HighestTrackNumber;
}

Toc readToc(CdIo_t *cdio)
{
    Toc toc;
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK)
        return toc;
    if (!trackNumbersPossible(first, count)) {
        qCWarning(lcDrive) << "a table of contents with tracks" << first << "to"
                           << first + count - 1 << "is no CD: the disc is not played";
        return toc;
    }
    for (track_t number = first; number < first + count; ++number) {
        const lsn_t start = cdio_get_track_lsn(cdio, number);
        if (start == CDIO_INVALID_LSN)
            return {};
        toc.tracks.append(
            {int(number), int(start), cdio_get_track_format(cdio, number) == TRACK_FORMAT_AUDIO,
                cdio_get_track_preemphasis(cdio, number) == CDIO_TRACK_FLAG_TRUE});
    }
    toc.leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    // An enhanced CD keeps its data in a later session: the audio before it ends a session gap
    // earlier than the data starts, and no frame of that gap can be read.
    lsn_t lastSession = 0;
    if (cdio_get_last_session(cdio, &lastSession) == DRIVER_OP_SUCCESS && lastSession > 0) {
        for (TocTrack &track : toc.tracks) {
            if (track.start >= lastSession)
                track.session = 2;
        }
    }
    // A table that does not run forwards is no disc we can play.
    int previous = -1;
    for (const TocTrack &track : std::as_const(toc.tracks)) {
        if (track.start <= previous)
            return {};
        previous = track.start;
    }
    if (toc.leadOut == CDIO_INVALID_LSN)
        return {};
    // An image whose data ends early (a BIN shorter than its CUE says) has its lead-out where the
    // data ends: the tracks that start there or later hold nothing, and the disc is what is left.
    while (!toc.tracks.isEmpty() && toc.tracks.constLast().start >= toc.leadOut)
        toc.tracks.removeLast();
    return toc.isEmpty() ? Toc {} : toc;
}

/// The INQUIRY's vendor and product, trimmed; what is not printable ASCII is left out, as a
/// drive may fill its fields with anything.
QString driveModel(const CdIo_t *cdio)
{
    cdio_hwinfo_t info {};
    if (!cdio_get_hwinfo(cdio, &info))
        return {};
    const auto field = [](const char *text, std::size_t size) {
        QString out;
        for (std::size_t i = 0; i < size && text[i] != '\0'; ++i) {
            if (text[i] >= ' ' && text[i] <= '~')
                out += QLatin1Char(text[i]);
        }
        return out.simplified();
    };
    const QString vendor = field(info.psz_vendor, sizeof info.psz_vendor);
    const QString product = field(info.psz_model, sizeof info.psz_model);
    return (vendor + QLatin1Char(' ') + product).trimmed();
}
} // namespace

std::unique_ptr<CdDrive> CdDrive::open(const QString &name, QString *error)
{
    static const bool logging = [] {
        cdio_log_set_handler(logFromCdio);
        return true;
    }();
    Q_UNUSED(logging);

    if (name.isEmpty()) {
        char *device = cdio_get_default_device(nullptr);
        if (!device) {
            *error = QStringLiteral("No CD drive was found on this computer");
            return nullptr;
        }
        const QString path = pathFromLocal(device);
        cdio_free(device);
        return std::make_unique<CdioDrive>(CdioDrive::Kind::Device, path);
    }
    if (name.startsWith(QLatin1String("/dev/"))) {
        if (!fileIdentity(name).exists) {
            *error = QStringLiteral("The CD drive %1 does not exist").arg(displayPath(name));
            return nullptr;
        }
        return std::make_unique<CdioDrive>(CdioDrive::Kind::Device, name);
    }
    return std::make_unique<CdioDrive>(CdioDrive::Kind::Image, name);
}

void CdioDrive::CdioDeleter::operator()(CdIo_t *cdio) const
{
    cdio_destroy(cdio);
}

CdioDrive::CdioDrive(Kind kind, QString path)
    : m_kind(kind)
    , m_path(std::move(path))
{
    if (m_kind == Kind::Image) {
        m_stamp = stampOf();
        if (m_stamp.constFirst().exists)
            load();
    } else {
        load();
    }
}

CdioDrive::~CdioDrive() = default;

QList<FileIdentity> CdioDrive::stampOf()
{
    // An image is its CUE sheet and the file its audio is read from: a change to either is a new
    // disc. The sheet says which file that is: it is read again only when it changed.
    const FileIdentity image = fileIdentity(m_path);
    if (!isCueSheet(m_path))
        return {image};
    if (m_stamp.isEmpty() || m_stamp.constFirst() != image)
        m_sheetFiles = readCueFiles(m_path);
    return {image, fileIdentity(m_sheetFiles.data)};
}

bool CdioDrive::imagePlayable(QByteArray *sheet)
{
    // Only regular files are opened: a pipe would block libcdio's open for good and a device
    // would be read without end.
    if (!isRegularFile(m_path))
        return false;
    if (!isCueSheet(m_path))
        return true;
    const std::optional<QByteArray> text = readRegularFile(m_path, MaxCueSheetBytes);
    if (!text)
        return false;
    *sheet = *text;
    m_sheetFiles = cueFiles(*text, m_path);
    if (m_sheetFiles.data.isEmpty() || !isRegularFile(m_sheetFiles.data))
        return false;
    return std::all_of(m_sheetFiles.cdText.cbegin(), m_sheetFiles.cdText.cend(),
        [](const QString &file) { return isRegularFile(file); });
}

void CdioDrive::load()
{
    unload();
    QByteArray sheet;
    if (m_kind == Kind::Image && !imagePlayable(&sheet)) {
        qCDebug(lcDrive) << "not a CD audio image:" << displayPath(m_path);
        return;
    }
    QByteArray path = localPath(m_path);
    if (m_kind == Kind::Image && m_sheetFiles.elsewhere) {
        // libcdio would read the file named after the sheet: lead it to the one the sheet names.
        m_redirect = CueRedirect::make(cueSheetCopy(sheet), m_sheetFiles.data);
        if (!m_redirect) {
            qCDebug(lcDrive) << "cannot read the audio of" << displayPath(m_path);
            return;
        }
        path = localPath(m_redirect->sheetPath());
    }
    m_cdio.reset(
        cdio_open(path.constData(), m_kind == Kind::Image ? DRIVER_UNKNOWN : DRIVER_DEVICE));
    if (!m_cdio) {
        qCDebug(lcDrive) << "cannot open" << displayPath(m_path);
        return;
    }
    if (m_kind == Kind::Device) {
        // Asked before anything is read, and again with every disc: a drive forgets the speed
        // with its disc.
        cdio_set_speed(m_cdio.get(), DriveReadSpeed);
        cdio_drive_read_cap_t read;
        cdio_drive_write_cap_t write;
        cdio_drive_misc_cap_t misc;
        cdio_get_drive_cap(m_cdio.get(), &read, &write, &misc);
        m_canEject = misc & CDIO_DRIVE_CAP_MISC_EJECT;
        // The page just asked: no command of its own.
        m_c2 = read & CDIO_DRIVE_CAP_READ_C2_ERRS;
        m_model = driveModel(m_cdio.get());
    }
    m_toc = readToc(m_cdio.get());
    // A drive can take seconds over its CD-Text: the watch reads it (readTitles()) once the disc
    // is shown.
    // A sheet's titles are in the file just read.
    if (m_kind == Kind::Image && !m_toc.isEmpty())
        m_titles = readCdText(m_cdio.get(), m_toc);
}

DiscTitles CdioDrive::readTitles()
{
    if (m_kind == Kind::Device && m_cdio && !m_toc.isEmpty())
        m_titles = readCdText(m_cdio.get(), m_toc);
    return m_titles;
}

void CdioDrive::unload()
{
    m_cdio.reset();
    m_redirect.reset();
    m_toc = {};
    m_titles = {};
}

bool CdioDrive::poll()
{
    return m_kind == Kind::Image ? pollImage() : pollDevice();
}

bool CdioDrive::pollImage()
{
    const QList<FileIdentity> stamp = stampOf();
    if (stamp == m_stamp)
        return false;
    m_stamp = stamp;
    if (stamp.constFirst().exists)
        load();
    else
        unload();
    // A rewritten image may hold the same disc: the contents changed all the same.
    return true;
}

bool CdioDrive::pollDevice()
{
    if (!m_cdio) {
        // After an eject the handle is gone; look for a disc by opening the drive again.
        load();
        return !m_toc.isEmpty();
    }
    const int changed = cdio_get_media_changed(m_cdio.get());
    if (changed == 1) {
        const Toc before = m_toc;
        load();
        // Drives can report one insertion twice; only a different table is news.
        return m_toc != before;
    }
    if (changed < 0) {
        // The drive cannot tell, or is gone (a USB drive pulled answers ENODEV or ENXIO, while
        // libcdio still holds the table it read): look at it afresh.
        const Toc before = m_toc;
        load();
        return m_toc != before;
    }
    return false;
}

CdDrive::ReadResult CdioDrive::readAudio(int frame, int count, char *buffer, quint8 *errors)
{
    std::memset(buffer, 0, size_t(count) * BytesPerFrame);
    if (errors)
        std::memset(errors, 0, size_t(count) * C2BytesPerFrame);
    if (m_toc.isEmpty() || !m_cdio)
        return ReadResult::NoDisc;
    // Only the run of audio the read starts in is asked for, however far the caller asks: past
    // it lie a data track, a session gap or the lead-out, which a drive fails slowly (or reads
    // as data, noise), and a table from a disc can put them anywhere.
    const int first = std::max(frame, 0);
    if (first >= m_toc.leadOut || playStart(m_toc, first) != first)
        return ReadResult::Unreadable;
    const int end = std::min({frame + count, audioEnd(m_toc, first), first + MaxReadFrames});
    if (end <= first)
        return ReadResult::Unreadable;
    // Read as they come: every drive of the last twenty years streams audio accurately, and
    // verifying each read against an overlapping one would read the disc twice over. Samples
    // come little-endian, as they lie on the disc (READ CD returns them in the disc's order, and
    // an image's are so by the sheet check).
    char *out = buffer + size_t(first - frame) * BytesPerFrame;
    if (errors && reportsErrors()) {
        const ReadResult result = readWithErrors(
            first, end - first, out, errors + size_t(first - frame) * C2BytesPerFrame);
        if (!m_c2Refused)
            return result;
        // Refused at once, as a drive checks a command before it reads: read as before, and
        // never ask again.
        qCDebug(lcDrive) << "the drive refuses C2 error pointers:" << displayPath(m_path);
    }
    errno = 0;
    const driver_return_code_t result
        = cdio_read_audio_sectors(m_cdio.get(), out, first, unsigned(end - first));
    const int error = errno;
    if (result == DRIVER_OP_SUCCESS)
        return ReadResult::Read;
    std::memset(out, 0, size_t(end - first) * BytesPerFrame);
    if (driveGone(error)) {
        qCDebug(lcDrive) << "the drive is gone:" << displayPath(m_path);
        return ReadResult::NoDisc;
    }
    return ReadResult::Unreadable;
}

CdDrive::ReadResult CdioDrive::readWithErrors(int first, int count, char *audio, quint8 *errors)
{
    // One READ CD, built here: libcdio's mmc_read_cd splits a read of more than 16 frames in
    // two.
    mmc_cdb_t cdb {};
    CDIO_MMC_SET_COMMAND(cdb.field, CDIO_MMC_GPCMD_READ_CD);
    CDIO_MMC_SET_READ_TYPE(cdb.field, CDIO_MMC_READ_TYPE_CDDA);
    CDIO_MMC_SET_READ_LBA(cdb.field, first);
    CDIO_MMC_SET_READ_LENGTH24(cdb.field, count);
    cdb.field[9] = 0x10 | (C2ErrorField << 1); // the audio, then the error pointers
    m_block.resize(size_t(count) * C2BlockBytes);
    errno = 0;
    const driver_return_code_t result = mmc_run_cmd(m_cdio.get(), mmc_timeout_ms, &cdb,
        SCSI_MMC_DATA_READ, unsigned(m_block.size()), m_block.data());
    const int error = errno;
    if (result == DRIVER_OP_SUCCESS) {
        for (int i = 0; i < count; ++i) {
            const unsigned char *block = m_block.data() + size_t(i) * C2BlockBytes;
            std::memcpy(audio + size_t(i) * BytesPerFrame, block, BytesPerFrame);
            std::memcpy(
                errors + size_t(i) * C2BytesPerFrame, block + BytesPerFrame, C2BytesPerFrame);
        }
        return ReadResult::Read;
    }
    if (driveGone(error)) {
        qCDebug(lcDrive) << "the drive is gone:" << displayPath(m_path);
        return ReadResult::NoDisc;
    }
    if (refusedErrorField(m_cdio.get()))
        m_c2Refused = true;
    return ReadResult::Unreadable;
}

bool CdioDrive::reportsErrors() const
{
    return m_kind == Kind::Device && m_c2 && !m_c2Refused;
}

bool CdioDrive::canEject() const
{
    return m_kind == Kind::Device && m_canEject;
}

bool CdioDrive::eject()
{
    if (!canEject())
        return false;
    if (!m_cdio) {
        // No handle (a previous eject freed it): open the drive just to open its door.
        m_cdio.reset(cdio_open(localPath(m_path).constData(), DRIVER_DEVICE));
        if (!m_cdio)
            return false;
    }
    // A successful eject frees the handle and clears the pointer; a failed one leaves it ours.
    CdIo_t *cdio = m_cdio.release();
    const driver_return_code_t result = cdio_eject_media(&cdio);
    m_cdio.reset(cdio);
    if (result != DRIVER_OP_SUCCESS) {
        // The door stayed shut (locked, or the drive refused): the disc is still there, and
        // plays on.
        qCWarning(lcDrive) << "the drive did not eject:" << displayPath(m_path);
        return false;
    }
    m_toc = {};
    m_titles = {};
    return true;
}
