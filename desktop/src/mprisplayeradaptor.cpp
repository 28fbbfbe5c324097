/*
 * Carries the player interface's calls and property reads from the bus to the service. It holds no
 * playback state: each read asks the service afresh, so the answers are as current as the
 * service's own. Seeking is accepted and does nothing.
 */
#include "mprisplayeradaptor.h"

#include "mprisservice.h"

#include <QDBusConnection>

// As a child of the service, the adaptor is found by QtDBus when the service is registered with
// its adaptors, and is deleted with it.
MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{ }

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_service->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_service->metadata();
}

qlonglong MprisPlayerAdaptor::position() const
{
    return m_service->position();
}

bool MprisPlayerAdaptor::hasDisc() const
{
    return m_service->hasDisc();
}

void MprisPlayerAdaptor::Next()
{
    m_service->next();
}

void MprisPlayerAdaptor::Previous()
{
    m_service->previous();
}

void MprisPlayerAdaptor::Pause()
{
    m_service->pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_service->playPause();
}

void MprisPlayerAdaptor::Stop()
{
    m_service->stop();
}

void MprisPlayerAdaptor::Play()
{
    m_service->play();
}

void MprisPlayerAdaptor::Seek(qlonglong)
{
    // CanSeek is false: a seek has no effect.
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &, qlonglong)
{
    // CanSeek is false: a seek has no effect.
}

void MprisPlayerAdaptor::OpenUri(const QString &uri, const QDBusMessage &message)
{
    if (m_service->openUri(uri))
        return;
    // Keeps QtDBus from sending its own empty reply, so the error is the call's one answer.
    message.setDelayedReply(true);
    m_service->bus().send(message.createErrorReply(
        QDBusError::InvalidArgs, QStringLiteral("Not a drive or disc image: %1").arg(uri)));
}
