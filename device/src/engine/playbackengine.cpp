// SPDX-License-Identifier: GPL-3.0-or-later
#include "playbackengine.h"

#include "cddrive.h"
#include "discrules.h"
#include "outputcontrol.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>

// Each track's AccurateRip result is news worth a line on stderr in a normal run.
Q_LOGGING_CATEGORY(lcAccurateRip, "spindeck.accuraterip", QtInfoMsg)

namespace {
// Silence written after the last audio in steps of this many frames.
constexpr int PaddingStepFrames = 6;

/// What the desktop's volume control shows for the stream: the track's title and performer.
QString streamTitle(int trackNumber, const DiscTitles &titles)
{
    const QString title = trackTitleText(titles, trackNumber);
    const QString performer = trackPerformer(titles, trackNumber);
    return performer.isEmpty() ? title : title + QStringLiteral(" - ") + performer;
}
} // namespace

PlaybackEngine::PlaybackEngine(std::shared_ptr<DeviceState> state,
    DeviceParts::MakeOutput makeOutput, DeviceParts::Clock now, QObject *parent)
    : QObject(parent)
    , m_state(std::move(state))
    , m_makeOutput(std::move(makeOutput))
    , m_now(std::move(now))
    , m_reader(std::make_unique<DiscReader>([this] { scheduleFeed(); }, m_state))
{
    // The sound as read, before de-emphasis: what AccurateRip's checksums were summed over.
    m_reader->setTaken([this](const DiscReader::Piece &piece) {
        if (m_checking)
            m_verification.add(piece.frame, piece.sound, piece.unreadable, piece.concealed);
    });
}

PlaybackEngine::~PlaybackEngine()
{
    close();
    // Before anything its wake-ups reach.
    m_reader.reset();
}

void PlaybackEngine::takeDrive(std::shared_ptr<CdDrive> drive)
{
    stopOutput();
    m_drive = std::move(drive);
    m_toc = m_drive ? m_drive->toc() : Toc {};
    m_discTitles = m_drive ? m_drive->titles() : DiscTitles {};
    m_canEject = m_drive && m_drive->canEject();
    m_driveModel = m_drive ? m_drive->model() : QString();
    m_reader->setDrive(m_drive, m_toc);
    m_foundTitles = {};
    discChanged();
}

void PlaybackEngine::addDiscText(const Toc &disc, const DiscTitles &titles)
{
    if (!m_drive || m_toc != disc)
        return;
    m_discTitles = mergedTitles(m_discTitles, titles);
    publish();
}

void PlaybackEngine::addTitles(const Toc &disc, const DiscTitles &titles)
{
    if (!m_drive || m_toc != disc)
        return;
    m_foundTitles = titles;
    publish();
}

void PlaybackEngine::addAccurateRip(const Toc &disc, const AccurateRipDiscEntries &entries)
{
    if (!m_drive || m_toc != disc)
        return;
    m_verification.setEntries(entries);
    takeAccurateRipResults();
}

void PlaybackEngine::addAccurateRipResults(
    const Toc &disc, const QMap<int, AccurateRipResult> &results)
{
    if (!m_drive || m_toc != disc)
        return;
    m_earlierResults = results;
    publishAccurateRip();
}

void PlaybackEngine::setPreferredOffset(int samples)
{
    m_verification.setPreferredOffset(samples);
}

void PlaybackEngine::setAccurateRipChecking(bool checking)
{
    if (checking == m_checking)
        return;
    m_checking = checking;
    // Turned on, it starts at the next track; what was summed up to being turned off is no whole
    // track.
    m_verification.breakStream();
}

void PlaybackEngine::close()
{
    stopOutput();
    m_output.reset();
    m_reader->setDrive(nullptr, {});
    m_drive.reset();
    m_toc = {};
    m_discTitles = {};
    m_canEject = false;
    m_driveModel.clear();
    m_mode = DeviceMode::Open;
    m_position = 0;
    m_positionHeard = false;
    publish();
    verifyDisc();
}

void PlaybackEngine::play(bool autoRewind)
{
    if (discMissing() || m_mode == DeviceMode::Playing)
        return;
    if (!autoRewind && m_position >= m_toc.leadOut)
        return;
    int from = playStart(m_toc, m_position);
    if (from < 0 && autoRewind)
        from = playStart(m_toc, discStart(m_toc)); // past the last audio is the end of the disc
    if (from < 0)
        return setError(NoDiscError, QStringLiteral("The disc holds no audio"));
    startOutput(from);
}

void PlaybackEngine::pause()
{
    if (m_mode == DeviceMode::Playing) {
        m_position = heardFrame();
        m_positionHeard = true;
        m_output->suspend();
        m_mode = DeviceMode::Paused;
    } else if (m_mode == DeviceMode::Paused) {
        if (m_output->resume()) {
            m_mode = DeviceMode::Playing;
            scheduleFeed();
        } else {
            startOutput(m_position);
        }
    }
    publish();
}

void PlaybackEngine::stop()
{
    if (discMissing())
        return;
    if (m_mode == DeviceMode::Playing)
        m_positionHeard = true;
    m_position = currentFrame();
    stopOutput();
    breakVerification();
    m_mode = DeviceMode::Stopped;
    m_reader->stopReading();
    publish();
}

void PlaybackEngine::seek(int frame)
{
    if (discMissing())
        return;
    stopOutput();
    breakVerification();
    m_mode = DeviceMode::Stopped;
    m_position = std::clamp(frame, 0, m_toc.leadOut);
    m_positionHeard = false;
    m_reader->stopReading();
    publish();
}

void PlaybackEngine::next()
{
    if (!discMissing())
        moveTo(nextTarget(m_toc, currentFrame()));
}

void PlaybackEngine::previous()
{
    if (!discMissing())
        moveTo(previousTarget(m_toc, currentFrame()));
}

bool PlaybackEngine::discMissing()
{
    if (!m_toc.isEmpty())
        return false;
    setError(NoDiscError, QStringLiteral("There is no disc in the drive"));
    return true;
}

int PlaybackEngine::currentFrame() const
{
    return m_mode == DeviceMode::Playing ? heardFrame() : m_position;
}

void PlaybackEngine::eject()
{
    if (!m_drive || !m_canEject)
        return setError(CannotEjectError, QStringLiteral("The drive cannot eject"));
    stopOutput();
    // The drive may take seconds to finish a read and open its door: the disc is gone at once.
    // By a weak handle, not by address: a drive opened after this one has gone may get its
    // address.
    m_reader->eject([this, drive = std::weak_ptr<CdDrive>(m_drive)](bool opened, const Toc &toc) {
        QMetaObject::invokeMethod(
            this,
            [this, drive, opened, toc] {
                if (const auto held = drive.lock(); held && held == m_drive)
                    ejected(opened, toc);
            },
            Qt::QueuedConnection);
    });
    m_toc = {};
    discChanged();
}

void PlaybackEngine::ejected(bool opened, const Toc &toc)
{
    if (!opened)
        setError(EjectFailedError, QStringLiteral("The drive did not open its door"));
    if (toc.isEmpty())
        m_discTitles = {};
    m_toc = toc;
    discChanged();
}

void PlaybackEngine::moveTo(int frame)
{
    if (m_mode != DeviceMode::Playing)
        return seek(frame);
    // Another track, or the start of this one again: what was taken ahead of the listener and
    // what will be taken now are not one stream.
    breakVerification();
    const int from = playStart(m_toc, frame);
    if (from >= 0)
        return startOutput(from);
    // Only a data track lies ahead: the disc stops there.
    stopOutput();
    m_mode = DeviceMode::Stopped;
    m_position = frame;
    m_positionHeard = false;
    m_reader->stopReading();
    publish();
}

qint64 PlaybackEngine::heardBytes() const
{
    if (!m_output)
        return 0;
    return std::max<qint64>(0, m_timeline.written() - m_output->queuedBytes());
}

int PlaybackEngine::heardFrame() const
{
    return m_timeline.isEmpty() ? m_position : m_timeline.frameAt(heardBytes());
}

void PlaybackEngine::startOutput(int frame)
{
    stopOutput();
    if (!m_output) {
        // Made at the first play, so that opening the device never waits for the sound server.
        m_output = std::make_unique<OutputControl>(
            m_makeOutput, [this] { scheduleFeed(); },
            [this](const QString &why) { setError(SoundOutputError, why); });
    }
    m_output->start();
    m_timeline.start(frame);
    m_reader->readFrom(frame);
    m_readAll = false;
    m_mode = DeviceMode::Playing;
    m_position = frame;
    nameStream();
    feed();
}

void PlaybackEngine::scheduleFeed()
{
    // The output and the reader wake the engine from their own threads, often several times
    // before it gets to run: one queued feed answers them all.
    if (!m_feedScheduled.exchange(true))
        QMetaObject::invokeMethod(this, &PlaybackEngine::scheduledFeed, Qt::QueuedConnection);
}

void PlaybackEngine::scheduledFeed()
{
    m_feedScheduled = false;
    feed();
}

void PlaybackEngine::stopOutput()
{
    if (m_output)
        m_output->stop();
    m_timeline.clear();
    m_piece = {};
    m_pieceOffset = 0;
}

bool PlaybackEngine::takePiece()
{
    if (m_readAll)
        return false;
    DiscReader::Piece piece;
    if (!m_reader->take(&piece)) {
        m_readAll = m_reader->finished();
        return false;
    }
    m_timeline.jumpTo(piece.frame); // a skipped data track starts a new run
    m_piece = std::move(piece);
    m_pieceOffset = 0;
    takeAccurateRipResults();
    return true;
}

void PlaybackEngine::feed()
{
    if (m_mode != DeviceMode::Playing)
        return;
    if (m_output->needsRestart())
        return startOutput(heardFrame());
    for (;;) {
        if (m_pieceOffset >= m_piece.sound.size() && !takePiece())
            break;
        const qint64 written = m_output->write(
            m_piece.sound.constData() + m_pieceOffset, m_piece.sound.size() - m_pieceOffset);
        if (written <= 0)
            break;
        m_timeline.wrote(written);
        m_pieceOffset += written;
    }
    if (m_readAll) {
        m_timeline.endAudio();
        padWithSilence();
        if (m_timeline.heardAll(heardBytes()))
            return finishAtEnd();
    }
    m_position = heardFrame();
    publish();
}

void PlaybackEngine::padWithSilence()
{
    // A sound server starts a stream only once its buffer is full: a last stretch of audio
    // shorter than that would wait for ever without silence behind it.
    static const QByteArray silence(qsizetype(PaddingStepFrames) * BytesPerFrame, '\0');
    qint64 written;
    while ((written = m_output->write(silence.constData(), silence.size())) > 0)
        m_timeline.wrote(written);
}

void PlaybackEngine::finishAtEnd()
{
    m_position = m_timeline.nextFrame();
    m_positionHeard = true;
    stopOutput();
    breakVerification();
    m_mode = DeviceMode::Stopped;
    // Nothing more is read until the next play, which may never come: the drive spins down.
    m_reader->stopReading();
    publish();
}

void PlaybackEngine::discChanged()
{
    m_mode = m_toc.isEmpty() ? DeviceMode::Open : DeviceMode::Stopped;
    m_position = m_toc.isEmpty() ? 0 : discStart(m_toc);
    m_positionHeard = false;
    // A disc is read only to be played: opening one reads its table and titles, nothing more.
    m_reader->stopReading();
    publish();
    verifyDisc();
}

void PlaybackEngine::verifyDisc()
{
    if (m_toc == m_verifiedDisc)
        return breakVerification(); // the same disc back: what it was checked for stands
    m_verifiedDisc = m_toc;
    m_verification.setDisc(m_toc);
    m_checkedResults.clear();
    m_earlierResults.clear();
    publishAccurateRip();
}

void PlaybackEngine::publish()
{
    Published now {m_mode, m_toc, {}, -1};
    const bool heard = m_mode == DeviceMode::Playing || m_positionHeard;
    if (!now.toc.isEmpty()) {
        now.track
            = heard ? heardTrackIndexAt(now.toc, m_position) : trackIndexAt(now.toc, m_position);
        now.titles = mergedTitles(m_discTitles, m_foundTitles);
    }
    // Asked before the lock: the output answers under libpulse's loop lock, which its thread can
    // hold a while, and the window reads the state under this one.
    const bool playing = m_mode == DeviceMode::Playing && !m_timeline.isEmpty();
    const int runFrames = playing ? m_timeline.framesAhead(heardBytes()) : 0;
    const qint64 nowNs = m_now();
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->toc = now.toc;
        m_state->titles = now.titles;
        m_state->mode = m_mode;
        m_state->position = m_position;
        m_state->heard = heard;
        m_state->positionAtNs = nowNs;
        m_state->runFrames = runFrames;
        m_state->canEject = m_drive && m_canEject;
        m_state->driveModel = m_driveModel;
    }
    if (now == m_published)
        return;
    m_published = std::move(now);
    nameStream();
    emit changed();
}

void PlaybackEngine::breakVerification()
{
    m_verification.breakStream();
    takeAccurateRipResults();
}

void PlaybackEngine::takeAccurateRipResults()
{
    const QMap<int, AccurateRipResult> results = m_verification.takeResults();
    if (results.isEmpty())
        return;
    for (auto result = results.begin(); result != results.end(); ++result) {
        qCInfo(lcAccurateRip, "track %d: %s", result.key(),
            qUtf8Printable(accurateRipText(result.value())));
        m_checkedResults.insert(result.key(), result.value());
    }
    publishAccurateRip();
}

void PlaybackEngine::publishAccurateRip()
{
    QMap<int, AccurateRipResult> results = m_earlierResults;
    results.insert(m_checkedResults);
    if (results == m_publishedResults)
        return;
    m_publishedResults = results;
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->accurateRip = std::move(results);
    }
    emit accurateRipChanged();
}

void PlaybackEngine::nameStream()
{
    if (m_output && m_published.track >= 0) {
        const int number = m_published.toc.tracks.at(m_published.track).number;
        m_output->setStreamTitle(streamTitle(number, m_published.titles));
    }
}

void PlaybackEngine::setError(int code, const QString &message)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->error = code;
    m_state->errorMessage = message;
}
