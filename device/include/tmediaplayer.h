// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accurateripresult.h"
#include "accurateriptrack.h"
#include "deviceparts.h"
#include "disctitles.h"
#include "toc.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class QThread;
class DiscWatch;
class PlaybackEngine;
struct DeviceState;

/// The CD audio device: a CD drive, or a disc image standing in for a disc in a virtual drive.
///
/// Lifecycle: construct with the drive or image to use (empty: the system's default drive);
/// open() (or AutoOpen at componentLoaded()); use; close(), which the destructor also does.
///
/// Threads: every member is called on the thread that owns the object (the UI thread). The disc
/// is played on a thread of the device's own, so sound goes on while the caller is blocked; it is
/// read ahead on a second one into a buffer of ten seconds, and the drive is opened and watched
/// for disc changes on a third, so neither a slow drive nor a stalled file system nor a sound
/// server that does not answer ever holds a command. Queries (tracks(), position(), mode())
/// answer from memory. Every command returns once the device has taken it in, without waiting
/// for the drive or the sound server: eject() shows the disc gone at once and asks the drive to
/// open its door in the background (a door that does not open is recorded as an error later,
/// and the disc comes back). While the read-ahead runs dry (a drive stalling for longer than
/// the buffer lasts), a playing disc waits for it: the position stands, and the sound goes on
/// where it broke off, never skipping.
///
/// open() waits for the drive's first answer for a moment only: a drive that has not answered by
/// then holds no disc until it does.
///
/// Errors: failing to open throws DeviceError with the device's error text; a device that was
/// open stays open without a disc ("no disc in the drive"), so that a failed change of drive
/// never leaves it closed. Any other error of
/// the device is recorded in error() / errorMessage() and otherwise ignored; the call does
/// nothing. A call while the device is closed throws DeviceError "No MCI device open".
class TMediaPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TMPDeviceTypes DeviceType MEMBER m_deviceType)
    Q_PROPERTY(bool AutoOpen MEMBER m_autoOpen)
    Q_PROPERTY(bool Shareable READ shareable WRITE setShareable)
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(bool AutoRewind MEMBER m_autoRewind)
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)

public:
    enum TMPDeviceTypes { dtAutoSelect, dtCDAudio };
    Q_ENUM(TMPDeviceTypes)
    enum TMPTimeFormats { tfMilliseconds, tfTMSF };
    Q_ENUM(TMPTimeFormats)
    enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
    Q_ENUM(TMPModes)

    /// `fileName`: a drive's device node or a disc image; empty for the default drive.
    explicit TMediaPlayer(const QString &fileName = {}, QObject *parent = nullptr);
    /// A device built from other parts (tests hand in fakes).
    TMediaPlayer(const QString &fileName, DeviceParts parts, QObject *parent = nullptr);
    ~TMediaPlayer() override;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    bool shareable() const { return m_shareable; }
    void setShareable(bool shareable) { m_shareable = shareable; }
    /// The component has no look of its own; this is kept for its owner only.
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool autoRewind() const { return m_autoRewind; }

    /// Called by the owner once the component is set up: opens the device when AutoOpen is set.
    void componentLoaded();

    void open();
    void close();
    bool isOpen() const;

    void setTimeFormat(TMPTimeFormats format);
    TMPTimeFormats timeFormat() const;

    /// Tracks on the disc; 0 when there is none (the failed query is recorded).
    int tracks();
    /// What the listener hears now, in the time format (TMSF: of the current track).
    std::uint32_t position();
    TMPModes mode() const;
    /// Whether the drive can open its door; a disc image cannot.
    bool canEject() const;
    /// Whether the device is at the drive now (filling its read-ahead, or ejecting); false once
    /// it leaves the drive alone.
    bool isReading() const;

    void play();
    void pause();
    void stop();
    void rewind();
    void next();
    void previous();
    void eject();

    /// The last error the device reported (0: none) and its text.
    int error() const;
    QString errorMessage() const;

    /// The disc's table of contents as the device last read it (empty: no disc).
    Toc toc() const;
    /// The disc's titles: its CD-Text, completed by those given to addTitles().
    DiscTitles titles() const;
    /// Titles found for `disc` elsewhere (a lookup); dropped when another disc is in by now.
    void addTitles(const Toc &disc, const DiscTitles &titles);
    /// The position as a frame from the start of the disc.
    int positionFrame() const;
    /// Index into toc().tracks of the track heard now, as position() counts it: where the audio
    /// ran out before a data track, the audio track that ended there. -1 without a disc.
    int trackIndex() const;

    /// The disc's AccurateRip entry (found by the lookup) for `disc`; dropped when another disc
    /// is in by now. Each track played whole from then on, and each played whole before, is
    /// checked against it.
    void addAccurateRip(const Toc &disc, const AccurateRipDiscEntries &entries);
    /// Results kept from an earlier time for `disc`, shown until the tracks are checked again;
    /// dropped when another disc is in by now.
    void addAccurateRipResults(const Toc &disc, const QMap<int, AccurateRipResult> &results);
    /// What AccurateRip says of each track checked so far, by track number; kept while the disc
    /// stays in.
    QMap<int, AccurateRipResult> accurateRipResults() const;
    /// The drive's model as its INQUIRY names it (vendor and product); empty for a disc image.
    QString driveModel() const;
    /// The effective offset (drive and pressing) to try first: the one this drive's model
    /// matched last. Kept across open() and close().
    void setPreferredOffset(int samples);
    /// Whether tracks are summed for AccurateRip as they play (on by default). Off where no entry
    /// can come, so that the sums cost nothing there.
    void setAccurateRipChecking(bool checking);

signals:
    /// The mode, the disc or the track being heard changed, whatever the cause: a command, the
    /// disc ending, a disc going in or out. Not sent for the time within a track.
    void changed();
    /// A track's AccurateRip result changed (accurateRipResults()).
    void accurateRipChanged();

private:
    void checkOpen() const;
    /// Runs `command` on the engine's thread and returns when it is done.
    template<typename Command>
    void run(Command command);
    /// Opens the drive on the watch's thread. When it cannot be opened, throws DeviceError,
    /// leaving the device closed, or when `reopening`, open without a drive.
    void startWatch(bool reopening);
    void stopWatch();

    QString m_fileName;
    TMPDeviceTypes m_deviceType = dtCDAudio;
    bool m_autoOpen = true;
    bool m_shareable = true;
    bool m_visible = false;
    bool m_autoRewind = true;
    TMPTimeFormats m_timeFormat = tfTMSF;
    int m_preferredOffset = 0; ///< kept for the engine of each open()
    bool m_accurateRipChecking = true; ///< kept for the engine of each open()

    DeviceParts m_parts;
    // The state the engine publishes; shared so that it outlives neither side's use of it.
    std::shared_ptr<DeviceState> m_state;
    // The engine and the watch, each with its thread, exist while the device is open; each lives
    // on its thread and is deleted there.
    std::unique_ptr<QThread> m_thread;
    PlaybackEngine *m_engine = nullptr;
    std::unique_ptr<QThread> m_watchThread;
    DiscWatch *m_watch = nullptr;
    std::shared_ptr<std::atomic_int> m_watchEnd; ///< how the watch's thread ended (WatchEnd)
};
