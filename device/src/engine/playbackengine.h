#pragma once

#include "deemphasis.h"
#include "deviceparts.h"
#include "devicestate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <atomic>
#include <memory>

class AudioOutput;
class CdDrive;

/// Reads the disc and plays it, on a thread of its own.
///
/// Ownership: TMediaPlayer creates the engine, moves it to the device's thread and deletes it
/// there. Every member runs on that thread: the owner calls the commands through blocking queued
/// invocations, so each returns when done. A command only changes state and (re)starts the
/// output; the disc is read in short steps whenever the output asks for more, so commands are
/// never stuck behind a long read. The drive is handed in by the disc watch (takeDrive()), which
/// opens and polls drives on a thread of its own. The engine keeps `state` current and says when
/// its mode, disc or track changed (changed()); it never calls its owner.
class PlaybackEngine : public QObject
{
    Q_OBJECT

public:
    PlaybackEngine(std::shared_ptr<DeviceState> state, DeviceParts::MakeOutput makeOutput,
        DeviceParts::Clock now, QObject *parent = nullptr);
    ~PlaybackEngine() override;

    /// Plays from `drive` from now on: a disc went in, changed or came out.
    void takeDrive(std::shared_ptr<CdDrive> drive);
    /// Titles found elsewhere (a lookup) for the disc `disc`; dropped when another disc is in.
    /// The disc's own CD-Text wins over them.
    void addTitles(const Toc &disc, const DiscTitles &titles);
    /// The CD-Text of the disc `disc`, read after the drive was handed over; dropped when
    /// another disc is in. Wins over the titles found elsewhere.
    void addDiscText(const Toc &disc, const DiscTitles &titles);
    void close();

    void play(bool autoRewind);
    void pause();
    void stop();
    void seek(int frame);
    void next();
    void previous();
    void eject();

signals:
    /// The mode, the disc or the track being played changed (not just the time within it).
    void changed();

private:
    /// Where the listener is: the frame under the output's play head.
    int heardFrame() const;
    /// How many frames the listener can go on hearing from there without another write: to the
    /// end of what was written, of the audio, or of the run of frames being heard.
    int framesHeardAhead() const;
    /// Where the disc stands: the frame heard while playing, else the frame it stopped at.
    int currentFrame() const;
    /// Records the error and returns true when the drive holds no disc.
    bool discMissing();
    void feed();
    /// Asks for feed() on the engine's thread; called by the output from any thread.
    void scheduleFeed();
    void scheduledFeed();
    /// Makes an output that wakes this engine.
    std::unique_ptr<AudioOutput> makeOutput(const DeviceParts::MakeOutput &make);
    void startOutput(int frame);
    void stopOutput();
    void moveTo(int frame);
    void discChanged();
    void finishAtEnd();
    bool fillPending();
    /// Plays the frames of `m_pending` from pre-emphasised tracks through de-emphasis.
    void deemphasise(int firstFrame, int count);
    void padWithSilence();
    void publish();
    /// Names the output's stream after the track last published.
    void nameStream();
    void setError(int code, const QString &message);

    /// A run of frames played one after another; a skipped data track starts a new one.
    struct Segment
    {
        qint64 byteOffset; ///< bytes written to the output before this run
        int frame; ///< the run's first frame
    };

    std::shared_ptr<DeviceState> m_state;
    DeviceParts::MakeOutput m_makeOutput;
    DeviceParts::Clock m_now;
    std::shared_ptr<CdDrive> m_drive;
    std::unique_ptr<AudioOutput> m_output;
    bool m_silentOutput = false;
    QElapsedTimer m_silentSince; ///< when the sound server was last found missing
    std::atomic_bool m_feedScheduled = false;
    bool m_feeding = false; ///< output is running and asks for sound

    /// What changed() was last sent for.
    struct Published
    {
        DeviceMode mode = DeviceMode::Open;
        Toc toc;
        DiscTitles titles;
        int track = -1;
        bool operator==(const Published &) const = default;
    };
    Published m_published;
    DiscTitles m_foundTitles; ///< looked up for the disc in the drive
    DiscTitles m_discText; ///< read from the disc in the drive after it was handed over

    DeviceMode m_mode = DeviceMode::Open;
    int m_position = 0; ///< where a stopped or paused disc stands
    int m_readFrame = 0; ///< the next frame to read
    int m_readEnd = 0; ///< where the run being read ends
    bool m_readAll = false;
    qint64 m_audioEndBytes = -1; ///< bytes written when the last audio was; -1 while reading
    qint64 m_written = 0;
    QList<Segment> m_segments;
    QByteArray m_pending; ///< read but not yet taken by the output
    Deemphasis m_deemphasis;
    bool m_deemphasising = false; ///< the last frame read went through m_deemphasis
    qsizetype m_pendingOffset = 0;
};
