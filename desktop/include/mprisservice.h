#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

class TForm1;
class TImage;

/// The player on the session bus as an MPRIS 2 media player, so that media keys, the desktop's
/// media controls and playerctl reach it: org.mpris.MediaPlayer2.spindeck, object
/// /org/mpris/MediaPlayer2, with the root and player interfaces (no track list).
///
/// Lifecycle: construct; start() registers the object and claims the bus name, which is the lock
/// that keeps one player running (start it before making the window, and hand over to the
/// running player when the name is taken); attach() the player window once it is made. Calls
/// that come before attach() see no disc; an address to open and a raise are kept for it.
///
/// Commands run what a click on the picture button runs (play, pause, stop, forward, previous,
/// power), after the call is answered: a handler may show the error box, and a caller must never
/// wait on it. So the window's Playing, CurrentTrack and display end exactly as after the click.
/// The properties are read from the device; PropertiesChanged is sent for the ones that changed
/// whenever the device reports a change (whatever caused it) or refresh() is called.
class MprisService : public QObject
{
    Q_OBJECT

public:
    enum StartResult {
        Serving, ///< the object is on the bus under the name
        NameTaken, ///< another player holds the name; nothing was registered
        NoBus, ///< no session bus: the player runs alone
    };

    explicit MprisService(QObject *parent = nullptr);
    ~MprisService() override;

    StartResult start();
    void attach(TForm1 *form);

    QDBusConnection bus() const { return m_bus; }

    /// "Playing", "Paused" or "Stopped".
    QString playbackStatus() const;
    /// The metadata of the track at the device's position (mprisMetadata()), titled as the
    /// device's titles() say (the disc's CD-Text, or titles found for it).
    QVariantMap metadata() const;
    /// Microseconds into the track at the device's position.
    qlonglong position() const;
    /// Whether a disc is in: play, pause, next and previous can act.
    bool hasDisc() const;

    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    /// Opens the drive or image `address` names (discFromAddress()) and raises the window; the
    /// disc already playing stays when it is the same one. False, and nothing done, for an
    /// address the player does not take.
    bool openUri(const QString &address);
    void raise();
    void quit();

public slots:
    /// Reads the device's state and announces what changed since the last announcement.
    void refresh();

signals:
    /// The position jumped within the track (previous restarts it), in microseconds.
    void seeked(qlonglong position);

private:
    /// Runs `button`'s click once the current call is answered.
    void press(TImage *button);
    void openDisc(const QString &driveOrImage);
    QVariantMap announcedState() const;

    QDBusConnection m_bus;
    QPointer<TForm1> m_form;
    bool m_serving = false;
    QVariantMap m_announced;
    std::optional<QString> m_pendingDisc;
    bool m_pendingRaise = false;
};
