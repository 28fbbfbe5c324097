#pragma once

#include "deviceparts.h"
#include "disctitles.h"
#include "toc.h"

#include <QObject>
#include <QString>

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
/// is read and played on a thread of the device's own, so sound goes on while the caller is
/// blocked; the drive is opened and watched for disc changes on a second one, so a slow drive or a
/// stalled file system never holds a command. Queries (tracks(), position(), mode()) answer from
/// memory and never touch the drive.
/// play(), pause() when resuming, and next()/previous() on a playing disc return at once;
/// stop(), rewind(), eject(), pause() when pausing, and the seeks of next()/previous() on a
/// disc that is not playing return when the device has finished.
///
/// open() waits for the drive's first answer for a moment only: a drive that has not answered by
/// then holds no disc until it does.
///
/// Errors: failing to open throws DeviceError with the device's error text. Any other error of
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

signals:
    /// The mode, the disc or the track being heard changed, whatever the cause: a command, the
    /// disc ending, a disc going in or out. Not sent for the time within a track.
    void changed();

private:
    void checkOpen() const;
    /// Runs `command` on the engine's thread and returns when it is done.
    template<typename Command>
    void run(Command command);
    void startWatch();
    void stopWatch();

    QString m_fileName;
    TMPDeviceTypes m_deviceType = dtCDAudio;
    bool m_autoOpen = true;
    bool m_shareable = true;
    bool m_visible = false;
    bool m_autoRewind = true;
    TMPTimeFormats m_timeFormat = tfTMSF;

    DeviceParts m_parts;
    // The state the engine publishes; shared so that it outlives neither side's use of it.
    std::shared_ptr<DeviceState> m_state;
    // The engine and the watch, each with its thread, exist while the device is open; each lives
    // on its thread and is deleted there.
    std::unique_ptr<QThread> m_thread;
    PlaybackEngine *m_engine = nullptr;
    std::unique_ptr<QThread> m_watchThread;
    DiscWatch *m_watch = nullptr;
};
