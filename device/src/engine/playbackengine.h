// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "deviceparts.h"
#include "devicestate.h"
#include "discreader.h"
#include "playtimeline.h"
#include "playverification.h"

#include <QObject>

#include <atomic>
#include <memory>

class CdDrive;
class OutputControl;

/// Plays the disc, on a thread of its own, from what its reader has read ahead.
///
/// Ownership: TMediaPlayer creates the engine, moves it to the device's thread and deletes it
/// there. Every member runs on that thread: the owner calls the commands through blocking queued
/// invocations, so each returns when done. No member waits for the drive or the sound server:
/// the disc is read on the reader's thread (DiscReader), and the sound server is connected to in
/// the background (OutputControl). Whenever the output or the reader has something for it, the
/// engine moves sound from the one to the other. Short of sound read, it waits (the output runs
/// dry and the position stands) rather than play silence in place of the disc.
///
/// The drive is handed in by the disc watch (takeDrive()), which opens and polls drives on a
/// thread of its own; from then on only the reader touches it. The engine keeps `state` current
/// and says when its mode, disc or track changed (changed()); it never calls its owner.
class PlaybackEngine : public QObject
{
    Q_OBJECT

public:
    PlaybackEngine(std::shared_ptr<DeviceState> state, DeviceParts::MakeOutput makeOutput,
        DeviceParts::Clock now, QObject *parent = nullptr);
    ~PlaybackEngine() override;

    /// Plays from `drive` from now on: a disc went in, changed or came out. nullptr: no drive.
    void takeDrive(std::shared_ptr<CdDrive> drive);
    /// Titles found elsewhere (a lookup) for the disc `disc`; dropped when another disc is in.
    /// The disc's own CD-Text wins over them.
    void addTitles(const Toc &disc, const DiscTitles &titles);
    /// The CD-Text of the disc `disc`, read after the drive was handed over; dropped when
    /// another disc is in. Wins over the titles found elsewhere.
    void addDiscText(const Toc &disc, const DiscTitles &titles);
    /// The disc `disc`'s AccurateRip entries; dropped when another disc is in. Each track played
    /// whole, before or after, is checked against them.
    void addAccurateRip(const Toc &disc, const AccurateRipDiscEntries &entries);
    /// Results for `disc` from an earlier time; dropped when another disc is in. Each stands
    /// until its track is checked again.
    void addAccurateRipResults(const Toc &disc, const QMap<int, AccurateRipResult> &results);
    /// The effective offset to try first on the tracks played from now on.
    void setPreferredOffset(int samples);
    /// Whether the tracks played from now on are summed for AccurateRip.
    void setAccurateRipChecking(bool checking);
    void close();

    void play(bool autoRewind);
    void pause();
    void stop();
    void seek(int frame);
    void next();
    void previous();
    /// Asks the drive to open its door and returns at once: the disc is gone from then on, and
    /// comes back if the door does not open.
    void eject();

signals:
    /// The mode, the disc or the track being played changed (not just the time within it).
    void changed();
    /// A track's AccurateRip result changed (DeviceState::accurateRip).
    void accurateRipChanged();

private:
    /// How much of the stream the listener has heard.
    qint64 heardBytes() const;
    /// Where the listener is: the frame under the output's play head.
    int heardFrame() const;
    /// Where the disc stands: the frame heard while playing, else the frame it stopped at.
    int currentFrame() const;
    /// Records the error and returns true when the drive holds no disc.
    bool discMissing();
    void feed();
    /// Asks for feed() on the engine's thread; called by the output and the reader from any
    /// thread.
    void scheduleFeed();
    void scheduledFeed();
    void startOutput(int frame);
    void stopOutput();
    void moveTo(int frame);
    void discChanged();
    void ejected(bool opened, const Toc &toc);
    void finishAtEnd();
    /// Takes the next piece the reader has; false when it has none (yet).
    bool takePiece();
    void padWithSilence();
    void publish();
    /// Publishes the tracks checked since the last call, logging each once.
    void takeAccurateRipResults();
    void publishAccurateRip();
    /// The stream of sound checked against AccurateRip breaks: the disc moves elsewhere.
    void breakVerification();
    /// Checks the disc in the drive now: one that is not the disc checked so far starts afresh.
    void verifyDisc();
    /// Names the output's stream after the track last published.
    void nameStream();
    void setError(int code, const QString &message);

    std::shared_ptr<DeviceState> m_state;
    DeviceParts::MakeOutput m_makeOutput;
    DeviceParts::Clock m_now;
    std::shared_ptr<CdDrive> m_drive;
    // What the engine knows of the drive's disc: the reader may be using the drive meanwhile.
    Toc m_toc;
    DiscTitles m_discTitles;
    bool m_canEject = false;
    std::unique_ptr<OutputControl> m_output; ///< made at the first play
    std::unique_ptr<DiscReader> m_reader;
    std::atomic_bool m_feedScheduled = false;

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

    DeviceMode m_mode = DeviceMode::Open;
    int m_position = 0; ///< where a stopped or paused disc stands
    /// m_position is where playing got to (paused, stopped, or the audio ran out), not where a
    /// command put the disc.
    bool m_positionHeard = false;
    bool m_readAll = false; ///< the reader has no more audio for this stream
    PlayTimeline m_timeline; ///< what the output's stream holds
    DiscReader::Piece m_piece; ///< taken from the reader, not yet all written
    qsizetype m_pieceOffset = 0;

    // AccurateRip, for the disc m_verification was last given: each track played whole checked
    // (fed by the reader's take()), and results kept from before.
    PlayVerification m_verification;
    bool m_checking = true;
    Toc m_verifiedDisc;
    QMap<int, AccurateRipResult> m_checkedResults;
    QMap<int, AccurateRipResult> m_earlierResults;
    QMap<int, AccurateRipResult> m_publishedResults;
    QString m_driveModel;
};
