#include "playbackengine.h"

#include "audiooutput.h"
#include "cddrive.h"
#include "discrules.h"
#include "silentaudiooutput.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>

Q_LOGGING_CATEGORY(lcEngine, "spindeck.engine", QtWarningMsg)

namespace {
// Frames read in one step: short, so that a command waits at most one step's read.
constexpr int ReadStepFrames = 6;
// While playing silently for want of a sound server, look for it again this often.
constexpr int SoundRetryMs = 1000;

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
{ }

PlaybackEngine::~PlaybackEngine()
{
    close();
}

void PlaybackEngine::takeDrive(std::shared_ptr<CdDrive> drive)
{
    stopOutput();
    m_drive = std::move(drive);
    m_foundTitles = {};
    discChanged();
}

void PlaybackEngine::addTitles(const Toc &disc, const DiscTitles &titles)
{
    if (!m_drive || m_drive->toc() != disc)
        return;
    m_foundTitles = titles;
    publish();
}

void PlaybackEngine::close()
{
    stopOutput();
    m_output.reset();
    m_drive.reset();
    m_mode = DeviceMode::Open;
    m_position = 0;
    publish();
}

void PlaybackEngine::play(bool autoRewind)
{
    if (discMissing() || m_mode == DeviceMode::Playing)
        return;
    const Toc &toc = m_drive->toc();
    if (!autoRewind && m_position >= toc.leadOut)
        return;
    int from = playStart(toc, m_position);
    if (from < 0 && autoRewind)
        from = playStart(toc, discStart(toc)); // past the last audio is the end of the disc
    if (from < 0)
        return setError(NoDiscError, QStringLiteral("The disc holds no audio"));
    startOutput(from);
}

void PlaybackEngine::pause()
{
    if (m_mode == DeviceMode::Playing) {
        m_position = heardFrame();
        m_output->suspend();
        m_feeding = false;
        m_mode = DeviceMode::Paused;
    } else if (m_mode == DeviceMode::Paused) {
        if (m_output->resume()) {
            m_mode = DeviceMode::Playing;
            m_feeding = true;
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
    m_position = currentFrame();
    stopOutput();
    m_mode = DeviceMode::Stopped;
    publish();
}

void PlaybackEngine::seek(int frame)
{
    if (discMissing())
        return;
    stopOutput();
    m_mode = DeviceMode::Stopped;
    m_position = std::clamp(frame, 0, m_drive->toc().leadOut);
    publish();
}

void PlaybackEngine::next()
{
    if (!discMissing())
        moveTo(nextTarget(m_drive->toc(), currentFrame()));
}

void PlaybackEngine::previous()
{
    if (!discMissing())
        moveTo(previousTarget(m_drive->toc(), currentFrame()));
}

bool PlaybackEngine::discMissing()
{
    if (m_drive && !m_drive->toc().isEmpty())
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
    if (!m_drive || !m_drive->canEject())
        return setError(CannotEjectError, QStringLiteral("The drive cannot eject"));
    stopOutput();
    if (!m_drive->eject())
        setError(EjectFailedError, QStringLiteral("The drive did not open its door"));
    discChanged();
}

void PlaybackEngine::moveTo(int frame)
{
    if (m_mode != DeviceMode::Playing)
        return seek(frame);
    const int from = playStart(m_drive->toc(), frame);
    if (from >= 0)
        return startOutput(from);
    // Only a data track lies ahead: the disc stops there.
    stopOutput();
    m_mode = DeviceMode::Stopped;
    m_position = frame;
    publish();
}

int PlaybackEngine::heardFrame() const
{
    if (m_segments.isEmpty())
        return m_position;
    qint64 heard = std::max<qint64>(0, m_written - m_output->queuedBytes());
    if (m_audioEndBytes >= 0)
        heard = std::min(heard, m_audioEndBytes); // what follows is padding
    auto segment = std::find_if(m_segments.crbegin(), m_segments.crend(),
        [heard](const Segment &s) { return s.byteOffset <= heard; });
    if (segment == m_segments.crend())
        segment = std::prev(m_segments.crend());
    return segment->frame + int((heard - segment->byteOffset) / BytesPerFrame);
}

int PlaybackEngine::framesHeardAhead() const
{
    if (m_segments.isEmpty() || m_mode != DeviceMode::Playing)
        return 0;
    const qint64 heard = std::max<qint64>(0, m_written - m_output->queuedBytes());
    qint64 end = m_audioEndBytes >= 0 ? std::min(m_written, m_audioEndBytes) : m_written;
    for (const Segment &segment : m_segments) {
        if (segment.byteOffset > heard)
            end = std::min(end, segment.byteOffset);
    }
    return int(std::max<qint64>(0, end - heard) / BytesPerFrame);
}

void PlaybackEngine::startOutput(int frame)
{
    stopOutput();
    if (!m_output || m_silentOutput || m_output->failed())
        m_output = makeOutput(m_makeOutput);
    m_silentOutput = false;
    if (!m_output->start()) {
        // Without a sound server the disc still plays, silently, so the player goes on working;
        // feed() looks for the server again now and then.
        const QString why = m_output->errorString();
        setError(SoundOutputError, why);
        if (!m_silentSince.isValid())
            qCWarning(lcEngine) << "playing silently:" << why;
        m_output = makeOutput([] { return std::make_unique<SilentAudioOutput>(); });
        m_output->start();
        m_silentOutput = true;
        m_silentSince.start();
    } else {
        m_silentSince.invalidate();
    }
    m_written = 0;
    m_segments = {{0, frame}};
    m_readFrame = frame;
    m_readEnd = audioEnd(m_drive->toc(), frame);
    m_readAll = false;
    m_deemphasising = false;
    m_audioEndBytes = -1;
    m_pending.clear();
    m_pendingOffset = 0;
    m_mode = DeviceMode::Playing;
    m_position = frame;
    m_feeding = true;
    nameStream();
    feed();
}

std::unique_ptr<AudioOutput> PlaybackEngine::makeOutput(const DeviceParts::MakeOutput &make)
{
    std::unique_ptr<AudioOutput> output = make();
    output->setWakeUp([this] { scheduleFeed(); });
    return output;
}

void PlaybackEngine::scheduleFeed()
{
    // Outputs wake the engine from their own threads, often several times before it gets to
    // run: one queued feed answers them all.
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
    m_feeding = false;
    if (m_output)
        m_output->stop();
    m_segments.clear();
    m_pending.clear();
    m_pendingOffset = 0;
}

bool PlaybackEngine::fillPending()
{
    const Toc &toc = m_drive->toc();
    if (m_readAll)
        return false;
    if (m_readFrame >= m_readEnd) {
        // The run of audio ends at a data track or at the end of the disc.
        const int from = m_readEnd < toc.leadOut ? playStart(toc, m_readEnd) : -1;
        if (from < 0) {
            m_readAll = true;
            return false;
        }
        m_segments.append({m_written, from});
        m_readFrame = from;
        m_readEnd = audioEnd(toc, from);
    }
    const int count = std::min(ReadStepFrames, m_readEnd - m_readFrame);
    m_pending.resize(qsizetype(count) * BytesPerFrame);
    // A frame that cannot be read comes back silent; playback goes on either way.
    m_drive->readAudio(m_readFrame, count, m_pending.data());
    deemphasise(m_readFrame, count);
    m_readFrame += count;
    m_pendingOffset = 0;
    return true;
}

void PlaybackEngine::deemphasise(int firstFrame, int count)
{
    const Toc &toc = m_drive->toc();
    for (int i = 0; i < count; ++i) {
        const int frame = firstFrame + i;
        const bool emphasised = toc.tracks.at(trackIndexAt(toc, frame)).preEmphasis;
        if (emphasised && !m_deemphasising)
            m_deemphasis.reset(); // a new stretch: nothing before it belongs to the filter
        m_deemphasising = emphasised;
        if (emphasised) {
            auto *samples
                = reinterpret_cast<qint16 *>(m_pending.data() + qsizetype(i) * BytesPerFrame);
            m_deemphasis.process(samples, BytesPerFrame / 4);
        }
    }
}

void PlaybackEngine::feed()
{
    if (m_mode != DeviceMode::Playing || !m_feeding)
        return;
    if (m_output->failed()) {
        qCWarning(lcEngine) << "sound output failed:" << m_output->errorString();
        setError(SoundOutputError, m_output->errorString());
        return startOutput(heardFrame());
    }
    if (m_silentOutput && m_silentSince.elapsed() >= SoundRetryMs)
        return startOutput(heardFrame()); // the sound server may be back
    for (;;) {
        if (m_pendingOffset >= m_pending.size() && !fillPending())
            break;
        const qint64 written = m_output->write(
            m_pending.constData() + m_pendingOffset, m_pending.size() - m_pendingOffset);
        if (written <= 0)
            break;
        m_written += written;
        m_pendingOffset += written;
    }
    if (m_readAll) {
        if (m_audioEndBytes < 0)
            m_audioEndBytes = m_written;
        padWithSilence();
        if (m_written - m_output->queuedBytes() >= m_audioEndBytes)
            return finishAtEnd();
    }
    m_position = heardFrame();
    publish();
}

void PlaybackEngine::padWithSilence()
{
    // A sound server starts a stream only once its buffer is full: a last stretch of audio
    // shorter than that would wait for ever without silence behind it.
    static const QByteArray silence(qsizetype(ReadStepFrames) * BytesPerFrame, '\0');
    qint64 written;
    while ((written = m_output->write(silence.constData(), silence.size())) > 0)
        m_written += written;
}

void PlaybackEngine::finishAtEnd()
{
    stopOutput();
    m_mode = DeviceMode::Stopped;
    m_position = m_readEnd;
    publish();
}

void PlaybackEngine::discChanged()
{
    static const Toc noDisc;
    const Toc &toc = m_drive ? m_drive->toc() : noDisc;
    m_mode = toc.isEmpty() ? DeviceMode::Open : DeviceMode::Stopped;
    m_position = toc.isEmpty() ? 0 : discStart(toc);
    publish();
}

void PlaybackEngine::publish()
{
    Published now {m_mode, m_drive ? m_drive->toc() : Toc {}, {}, -1};
    if (!now.toc.isEmpty()) {
        now.track = trackIndexAt(now.toc, m_position);
        now.titles = mergedTitles(m_drive->titles(), m_foundTitles);
    }
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->toc = now.toc;
        m_state->titles = now.titles;
        m_state->mode = m_mode;
        m_state->position = m_position;
        m_state->positionAtNs = m_now();
        m_state->runFrames = framesHeardAhead();
        m_state->canEject = m_drive && m_drive->canEject();
    }
    if (now == m_published)
        return;
    m_published = std::move(now);
    nameStream();
    emit changed();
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
