#include "mprisservice.h"

#include "discaddress.h"
#include "discrules.h"
#include "errorreport.h"
#include "mprismetadata.h"
#include "mprisnames.h"
#include "mprisplayeradaptor.h"
#include "mprisrootadaptor.h"
#include "timage.h"
#include "tmediaplayer.h"
#include "unit1.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMpris, "spindeck.mpris", QtWarningMsg)

namespace {
constexpr qint64 MicrosecondsPerSecond = 1'000'000;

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
    auto *player = new MprisPlayerAdaptor(this);
    connect(this, &MprisService::seeked, player, &MprisPlayerAdaptor::Seeked);
}

MprisService::~MprisService()
{
    if (m_serving) {
        m_bus.unregisterService(QString::fromLatin1(MprisServiceName));
        m_bus.unregisterObject(QString::fromLatin1(MprisObjectPath));
    }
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
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
        = m_bus.interface()->registerService(QString::fromLatin1(MprisServiceName),
            QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(QString::fromLatin1(MprisObjectPath));
        if (!reply.isValid()) {
            qCWarning(lcMpris) << "cannot claim the player's bus name:" << reply.error().message();
            return NoBus;
        }
        return NameTaken;
    }
    m_serving = true;
    m_announced = announcedState();
    return Serving;
}

void MprisService::attach(TForm1 *form)
{
    m_form = form;
    connect(form->MediaPlayer1, &TMediaPlayer::changed, this, &MprisService::refresh);
    // Connected after the window's own handler, so the position read is the one it left.
    connect(form->Image1, &TImage::clicked, this, [this] { emit seeked(position()); });
    if (const std::optional<QString> disc = std::exchange(m_pendingDisc, std::nullopt))
        openDisc(*disc);
    if (std::exchange(m_pendingRaise, false))
        raise();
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
        return mprisMetadata({}, -1, {});
    const TMediaPlayer *device = m_form->MediaPlayer1;
    const Toc toc = device->toc();
    if (toc.isEmpty())
        return mprisMetadata(toc, -1, {});
    return mprisMetadata(toc, trackIndexAt(toc, device->positionFrame()), device->titles());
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
    const int start = toc.tracks.at(trackIndexAt(toc, frame)).start;
    return qlonglong(std::max(0, frame - start)) * MicrosecondsPerSecond / FramesPerSecond;
}

bool MprisService::hasDisc() const
{
    return m_form && !m_form->MediaPlayer1->toc().isEmpty();
}

void MprisService::play()
{
    if (hasDisc())
        press(m_form->Image6);
}

void MprisService::pause()
{
    // The pause button toggles; Pause only ever pauses.
    if (hasDisc() && m_form->MediaPlayer1->mode() == TMediaPlayer::mpPlaying)
        press(m_form->Image5);
}

void MprisService::playPause()
{
    if (!hasDisc())
        return;
    const TMediaPlayer::TMPModes mode = m_form->MediaPlayer1->mode();
    const bool started = mode == TMediaPlayer::mpPlaying || mode == TMediaPlayer::mpPaused;
    press(started ? m_form->Image5 : m_form->Image6);
}

void MprisService::stop()
{
    if (m_form)
        press(m_form->Image7);
}

void MprisService::next()
{
    if (hasDisc())
        press(m_form->Image3);
}

void MprisService::previous()
{
    if (hasDisc())
        press(m_form->Image1);
}

void MprisService::quit()
{
    if (m_form)
        press(m_form->Image8);
}

bool MprisService::openUri(const QString &address)
{
    const std::optional<QString> disc = discFromAddress(address);
    if (!disc)
        return false;
    if (!m_form) {
        m_pendingDisc = disc;
        m_pendingRaise = true;
        return true;
    }
    raise();
    // Opening waits for the drive's first answer: answer the caller first.
    QMetaObject::invokeMethod(
        this, [this, name = *disc] { openDisc(name); }, Qt::QueuedConnection);
    return true;
}

void MprisService::raise()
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

void MprisService::press(TImage *button)
{
    QMetaObject::invokeMethod(button, &TImage::click, Qt::QueuedConnection);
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
