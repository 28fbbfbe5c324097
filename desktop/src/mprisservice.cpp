// SPDX-License-Identifier: GPL-3.0-or-later
#include "mprisservice.h"

#include "applicationid.h"
#include "discaddress.h"
#include "discrules.h"
#include "error.h"
#include "errorreport.h"
#include "localpath.h"
#include "mprismetadata.h"
#include "mprisnames.h"
#include "mprisplayeradaptor.h"
#include "mprisrootadaptor.h"
#include "showntext.h"
#include "timage.h"
#include "tmediaplayer.h"
#include "unit1.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcMpris, "spindeck.mpris", QtWarningMsg)

namespace {
constexpr qint64 MicrosecondsPerSecond = 1'000'000;

enum class Claim { Owned, Taken, Failed };

Claim claimName(const QDBusConnection &bus, const char *name)
{
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
        = bus.interface()->registerService(QString::fromLatin1(name),
            QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        qCWarning(lcMpris) << "cannot claim the bus name" << name << reply.error().message();
        return Claim::Failed;
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::Owned
                                                                        : Claim::Taken;
}

/// Whether two names of a drive or image are the same one (a link to the drive, a relative
/// name of the image the player started with).
bool sameDisc(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}
} // namespace

MprisService::MprisService(QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::sessionBus())
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    m_commandTurn.setSingleShot(true);
    m_commandTurn.setInterval(0);
    connect(&m_commandTurn, &QTimer::timeout, this, &MprisService::runNextCommand);
}

MprisService::~MprisService()
{
    stop();
}

void MprisService::stop()
{
    if (!std::exchange(m_serving, false))
        return;
    m_bus.unregisterService(QString::fromLatin1(MprisServiceName));
    m_bus.unregisterService(QString::fromLatin1(ApplicationId));
    m_bus.unregisterObject(QString::fromLatin1(MprisObjectPath));
}

MprisService::StartResult MprisService::start()
{
    if (!m_bus.isConnected())
        return NoBus;
    // The object first: a media control reads the properties the moment the name appears.
    if (!m_bus.registerObject(
            QString::fromLatin1(MprisObjectPath), this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcMpris) << "cannot register the player object:" << m_bus.lastError().message();
        return NoBus;
    }
    // The application's own name is the lock: a second player finds it taken and hands over.
    switch (claimName(m_bus, ApplicationId)) {
    case Claim::Owned:
        break;
    case Claim::Taken:
        m_bus.unregisterObject(QString::fromLatin1(MprisObjectPath));
        return NameTaken;
    case Claim::Failed:
        m_bus.unregisterObject(QString::fromLatin1(MprisObjectPath));
        return NoBus;
    }
    // Media keys, panels and users' scripts address the MPRIS name. With the lock held it is free
    // unless a player of an older release, which locked with it, still runs.
    if (claimName(m_bus, MprisServiceName) != Claim::Owned)
        qCWarning(lcMpris) << "another program holds" << MprisServiceName
                           << "- the media controls reach it, not this player";
    m_serving = true;
    m_announced = announcedState();
    listenToSignals();
    return Serving;
}

void MprisService::attach(TForm1 *form)
{
    m_form = form;
    connect(form->MediaPlayer1, &TMediaPlayer::changed, this, &MprisService::refresh);
    // A track's check ends apart from any other change; refresh() announces the metadata only
    // when the playing track's line is what changed.
    connect(form->MediaPlayer1, &TMediaPlayer::accurateRipChanged, this, &MprisService::refresh);
    // Connected after the window's own handler, so the position read is the one it left.
    connect(form->Image1, &TImage::clicked, this, [this] { emit Seeked(position()); });
    if (const std::optional<QString> disc = std::exchange(m_pendingDisc, std::nullopt))
        openDisc(*disc);
    if (std::exchange(m_pendingRaise, false))
        Raise();
    refresh();
}

QString MprisService::playbackStatus() const
{
    switch (m_form ? m_form->MediaPlayer1->mode() : TMediaPlayer::mpNotReady) {
    case TMediaPlayer::mpPlaying:
        return QStringLiteral("Playing");
    case TMediaPlayer::mpPaused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

QVariantMap MprisService::metadata() const
{
    if (!m_form)
        return mprisMetadata({}, -1, {}, {});
    const TMediaPlayer *device = m_form->MediaPlayer1;
    const Toc toc = device->toc();
    if (toc.isEmpty())
        return mprisMetadata(toc, -1, {}, {});
    const int index = device->trackIndex();
    return mprisMetadata(toc, index < toc.tracks.size() ? index : -1, device->titles(),
        device->accurateRipResults());
}

qlonglong MprisService::position() const
{
    if (!m_form)
        return 0;
    const TMediaPlayer *device = m_form->MediaPlayer1;
    const Toc toc = device->toc();
    if (toc.isEmpty())
        return 0;
    const int frame = device->positionFrame();
    const int index = device->trackIndex();
    if (index < 0 || index >= toc.tracks.size())
        return 0;
    const int start = toc.tracks.at(index).start;
    return qlonglong(std::max(0, frame - start)) * MicrosecondsPerSecond / FramesPerSecond;
}

bool MprisService::hasDisc() const
{
    return m_form && !m_form->MediaPlayer1->toc().isEmpty();
}

QString MprisService::identity() const
{
    return QStringLiteral("Velmora cd-player");
}

QString MprisService::desktopEntry() const
{
    return QString::fromLatin1(ApplicationId);
}

QStringList MprisService::supportedUriSchemes() const
{
    return {QStringLiteral("cdda"), QStringLiteral("file")};
}

QStringList MprisService::supportedMimeTypes() const
{
    // Disc images; an audio CD itself comes as a cdda:// address.
    return {QStringLiteral("application/x-cue"), QStringLiteral("x-content/audio-cdda")};
}

void MprisService::listenToSignals()
{
    // dbus-send sends a signal unless asked for a method call: a user's script or key binding
    // written with it sends the command to the player as a signal. Anyone on the session bus
    // may call the methods themselves, so taking the same commands as signals grants nothing
    // more.
    const QString path = QString::fromLatin1(MprisObjectPath);
    const QString root = QString::fromLatin1(MprisRootInterface);
    const QString player = QString::fromLatin1(MprisPlayerInterface);
    const struct
    {
        const QString &interface;
        const char *member;
        const char *slot;
    } commands[] = {
        {root, "Raise", SLOT(Raise())},
        {root, "Quit", SLOT(Quit())},
        {player, "Next", SLOT(Next())},
        {player, "Previous", SLOT(Previous())},
        {player, "Pause", SLOT(Pause())},
        {player, "PlayPause", SLOT(PlayPause())},
        {player, "Stop", SLOT(Stop())},
        {player, "Play", SLOT(Play())},
        {player, "OpenUri", SLOT(OpenUri(QString))},
    };
    for (const auto &command : commands) {
        if (!m_bus.connect(QString(), path, command.interface, QString::fromLatin1(command.member),
                this, command.slot))
            qCWarning(lcMpris) << "cannot take" << command.member << "as a signal";
    }
}

void MprisService::Play()
{
    queue(MprisCommands::Play);
}

void MprisService::Pause()
{
    queue(MprisCommands::Pause);
}

void MprisService::PlayPause()
{
    queue(MprisCommands::PlayPause);
}

void MprisService::Stop()
{
    queue(MprisCommands::Stop);
}

void MprisService::Next()
{
    queue(MprisCommands::Next);
}

void MprisService::Previous()
{
    queue(MprisCommands::Previous);
}

void MprisService::Quit()
{
    queue(MprisCommands::Quit);
}

void MprisService::Seek(qlonglong)
{
    // CanSeek is false: a seek has no effect.
}

void MprisService::SetPosition(const QDBusObjectPath &, qlonglong)
{
    // CanSeek is false: a seek has no effect.
}

void MprisService::OpenUri(const QString &uri)
{
    const QString refused = openUri(uri);
    if (refused.isEmpty() || !calledFromDBus()
        || message().type() != QDBusMessage::MethodCallMessage)
        return;
    sendErrorReply(QDBusError::InvalidArgs, refused);
}

QString MprisService::openUri(const QString &address)
{
    const std::optional<QString> disc = discFromAddress(address);
    if (!disc) {
        constexpr qsizetype ShownAddress = 200;
        return QStringLiteral("Not a drive or disc image: %1")
            .arg(shownText(address, ShownAddress));
    }
    try {
        checkNameLength(*disc);
    } catch (const Error &error) {
        // Refused before the name goes anywhere, and told to the user too: the desktop that
        // sent it may not show the answer. The box waits for the caller to have its answer.
        QMetaObject::invokeMethod(
            this, [error] { reportError(error); }, Qt::QueuedConnection);
        return error.message();
    }
    // Only the last disc asked for is opened: one asked for before it was opened is moot.
    const bool openScheduled = m_pendingDisc.has_value();
    m_pendingDisc = disc;
    if (!m_form) {
        m_pendingRaise = true;
        return {};
    }
    Raise();
    // Opening waits for the drive's first answer: answer the caller first.
    if (!openScheduled) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (const std::optional<QString> name = std::exchange(m_pendingDisc, std::nullopt))
                    openDisc(*name);
            },
            Qt::QueuedConnection);
    }
    return {};
}

void MprisService::Raise()
{
    if (!m_form) {
        m_pendingRaise = true;
        return;
    }
    m_form->setWindowState(m_form->windowState() & ~Qt::WindowMinimized);
    m_form->show();
    m_form->raise();
    m_form->activateWindow();
}

void MprisService::queue(MprisCommands::Command command)
{
    const int tracks = m_form ? m_form->MediaPlayer1->toc().trackCount() : 0;
    if (!m_commands.push(command, tracks)) {
        if (!std::exchange(m_refused, true))
            qCWarning(lcMpris) << "too many commands waiting; dropping those that come now";
        return;
    }
    if (!m_commandTurn.isActive())
        m_commandTurn.start();
}

void MprisService::runNextCommand()
{
    if (const std::optional<MprisCommands::Command> command = m_commands.take())
        run(*command);
    if (m_commands.isEmpty())
        m_refused = false;
    else
        m_commandTurn.start();
}

void MprisService::run(MprisCommands::Command command)
{
    // What the command does is decided now, from the state the commands before it left.
    if (!m_form)
        return;
    TImage *button = nullptr;
    const bool disc = hasDisc();
    const TMediaPlayer::TMPModes mode = m_form->MediaPlayer1->mode();
    const bool started = mode == TMediaPlayer::mpPlaying || mode == TMediaPlayer::mpPaused;
    switch (command) {
    case MprisCommands::Play:
        button = disc ? m_form->Image6 : nullptr;
        break;
    case MprisCommands::Pause:
        // The pause button toggles; Pause only ever pauses.
        button = disc && mode == TMediaPlayer::mpPlaying ? m_form->Image5 : nullptr;
        break;
    case MprisCommands::PlayPause:
        button = disc ? (started ? m_form->Image5 : m_form->Image6) : nullptr;
        break;
    case MprisCommands::Stop:
        button = m_form->Image7;
        break;
    case MprisCommands::Next:
        button = disc ? m_form->Image3 : nullptr;
        break;
    case MprisCommands::Previous:
        button = disc ? m_form->Image1 : nullptr;
        break;
    case MprisCommands::Quit:
        button = m_form->Image8;
        break;
    }
    if (button)
        button->click();
}

void MprisService::openDisc(const QString &driveOrImage)
{
    if (!m_form)
        return;
    if (!sameDisc(m_form->MediaPlayer1->fileName(), driveOrImage))
        reportErrors([&] { m_form->openDisc(driveOrImage); });
    refresh();
}

QVariantMap MprisService::announcedState() const
{
    const bool disc = hasDisc();
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanPlay"), disc},
        {QStringLiteral("CanPause"), disc},
        {QStringLiteral("CanGoNext"), disc},
        {QStringLiteral("CanGoPrevious"), disc},
    };
}

void MprisService::refresh()
{
    if (!m_serving)
        return;
    const QVariantMap state = announcedState();
    QVariantMap changed;
    for (auto it = state.cbegin(); it != state.cend(); ++it) {
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    m_announced = state;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(MprisObjectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(MprisPlayerInterface) << changed << QStringList();
    m_bus.send(signal);
}
