// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "mpriscommands.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <optional>

class TForm1;
class TImage;

/// The player on the session bus as an MPRIS 2 media player, so that media keys, the desktop's
/// media controls and playerctl reach it: org.mpris.MediaPlayer2.spindeck, object
/// /org/mpris/MediaPlayer2, with the root and player interfaces (no track list). The adaptors
/// are generated from the interfaces' XML (desktop/dbus); they read this object's properties and
/// call its slots of the same names.
///
/// Lifecycle: construct; start() registers the object and claims the application's bus name
/// (ApplicationId), which is the lock that keeps one player running, and then the MPRIS name
/// (start it before making the window, and hand over to the running player when the lock is
/// taken); attach() the player window once it is made. Calls
/// that come before attach() see no disc; an address to open and a raise are kept for it.
///
/// The transport commands run what a click on the picture button runs (play, pause, stop,
/// forward, previous, power), after the call is answered and one at a turn of the event loop
/// (MprisCommands merges a burst): a handler may show the error box, and a caller must never
/// wait on it. So the window's Playing, CurrentTrack and display end exactly as after the clicks.
/// The methods also act when they come as signals addressed to the player, as dbus-send sends
/// them unless told to make a method call. The properties are read from the device;
/// PropertiesChanged is sent for the ones that changed whenever the device reports a change
/// (whatever caused it) or a track's AccurateRip result, or refresh() is called.
class MprisService : public QObject, protected QDBusContext
{
    Q_OBJECT
    // org.mpris.MediaPlayer2
    Q_PROPERTY(bool CanQuit READ canControl)
    Q_PROPERTY(bool CanRaise READ canControl)
    Q_PROPERTY(bool HasTrackList READ never)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
    // org.mpris.MediaPlayer2.Player: one speed, no volume of its own (the loudspeaker key opens
    // the desktop's volume control), no seeking; setting the rate or the volume changes nothing.
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one WRITE ignore)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ one WRITE ignore)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(bool CanGoNext READ hasDisc)
    Q_PROPERTY(bool CanGoPrevious READ hasDisc)
    Q_PROPERTY(bool CanPlay READ hasDisc)
    Q_PROPERTY(bool CanPause READ hasDisc)
    Q_PROPERTY(bool CanSeek READ never)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    enum StartResult {
        Serving, ///< the object is on the bus under the lock's name
        NameTaken, ///< another player holds the lock; nothing was registered
        NoBus, ///< no session bus: the player runs alone
    };

    explicit MprisService(QObject *parent = nullptr);
    ~MprisService() override;

    StartResult start();
    /// Gives the names up and leaves the bus, at once: a player started after this one ended
    /// must find them free while this one is still closing.
    void stop();
    void attach(TForm1 *form);

    QDBusConnection bus() const { return m_bus; }

    /// "Playing", "Paused" or "Stopped".
    QString playbackStatus() const;
    /// The metadata of the track at the device's position (mprisMetadata()), titled as the
    /// device's titles() say (the disc's CD-Text, or titles found for it), with the track's
    /// AccurateRip line as the device's accurateRipResults() give it.
    QVariantMap metadata() const;
    /// Microseconds into the track at the device's position.
    qlonglong position() const;
    /// Whether a disc is in: play, pause, next and previous can act.
    bool hasDisc() const;

    /// Opens the drive or image `address` names (discFromAddress()) and raises the window; the
    /// disc already playing stays when it is the same one. Of discs asked for in a burst, only
    /// the last is opened. Returns why nothing was done, for an
    /// address the player does not take or a name too long for any file (that one is also
    /// reported in the standard error box, once the caller has its answer); empty otherwise.
    QString openUri(const QString &address);

public slots:
    /// Reads the device's state and announces what changed since the last announcement.
    void refresh();

    // The interfaces' methods, as the bus names them.
    void Raise();
    /// Closes the player window as the power button does, which ends the program.
    void Quit();
    void Next();
    void Previous();
    /// Pauses a playing disc; unlike the pause button, never resumes.
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position);
    /// Answers InvalidArgs, with openUri()'s reason, for an address the player does not take.
    void OpenUri(const QString &uri);

signals:
    /// The position jumped within the track (previous restarts it), in microseconds.
    void Seeked(qlonglong position);

private:
    bool canControl() const { return true; }
    bool never() const { return false; }
    double one() const { return 1.0; }
    void ignore(double) { }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const;
    QStringList supportedMimeTypes() const;

    void listenToSignals();
    void queue(MprisCommands::Command command);
    void runNextCommand();
    void run(MprisCommands::Command command);
    void openDisc(const QString &driveOrImage);
    QVariantMap announcedState() const;

    QDBusConnection m_bus;
    QPointer<TForm1> m_form;
    bool m_serving = false;
    QVariantMap m_announced;
    std::optional<QString> m_pendingDisc; // the last disc asked for, until it is opened
    bool m_pendingRaise = false;
    MprisCommands m_commands;
    QTimer m_commandTurn; // runs the next waiting command once the event loop has turned
    bool m_refused = false; // a command was refused since the queue was last empty: logged
};
