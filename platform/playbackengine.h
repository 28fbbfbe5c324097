#pragma once

#include "devicestate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

class AudioOutput;
class CdDrive;

/// Reads the disc and plays it, on a thread of its own.
///
/// Ownership: TMediaPlayer creates the engine, moves it to the device's thread and deletes it
/// there. Every member runs on that thread: the owner calls the commands through blocking queued
/// invocations, so each returns when done. A command only changes state and (re)starts the
/// output; the disc is read in short steps from the feed timer, so commands are never stuck
/// behind a long read. The engine tells its owner nothing directly: it keeps `state` current.
class PlaybackEngine : public QObject
{
    Q_OBJECT

public:
    PlaybackEngine(std::shared_ptr<DeviceState> state, QObject *parent = nullptr);
    ~PlaybackEngine() override;

    /// Opens the drive or image; false with `error` set when there is none.
    bool open(const QString &name, QString *error);
    void close();

    void play(bool autoRewind);
    void pause();
    void stop();
    void seek(int frame);
    void next();
    void previous();
    void eject();

private:
    /// Where the listener is: the frame under the output's play head.
    int heardFrame() const;
    /// Where the disc stands: the frame heard while playing, else the frame it stopped at.
    int currentFrame() const;
    /// Records the error and returns true when the drive holds no disc.
    bool discMissing();
    void feed();
    void watch();
    void startOutput(int frame);
    void stopOutput();
    void moveTo(int frame);
    void discChanged();
    void finishAtEnd();
    bool fillPending();
    void padWithSilence();
    void publish();
    void setError(int code, const QString &message);

    /// A run of frames played one after another; a skipped data track starts a new one.
    struct Segment
    {
        qint64 byteOffset; ///< bytes written to the output before this run
        int frame; ///< the run's first frame
    };

    std::shared_ptr<DeviceState> m_state;
    std::unique_ptr<CdDrive> m_drive;
    std::unique_ptr<AudioOutput> m_output;
    bool m_silentOutput = false;
    QElapsedTimer m_silentSince; ///< when the sound server was last found missing
    QTimer m_feedTimer;
    QTimer m_watchTimer;

    DeviceMode m_mode = DeviceMode::Open;
    int m_position = 0; ///< where a stopped or paused disc stands
    int m_readFrame = 0; ///< the next frame to read
    int m_readEnd = 0; ///< where the run being read ends
    bool m_readAll = false;
    qint64 m_audioEndBytes = -1; ///< bytes written when the last audio was; -1 while reading
    qint64 m_written = 0;
    QList<Segment> m_segments;
    QByteArray m_pending; ///< read but not yet taken by the output
    qsizetype m_pendingOffset = 0;
};
