/*
 * Answers the root MPRIS interface: fixed texts and lists describe the player, while raising and
 * quitting pass to the service.
 */
#include "mprisrootadaptor.h"

#include "mprisservice.h"

// The service is both parent and target, so the pointer lasts as long as the adaptor.
MprisRootAdaptor::MprisRootAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{ }

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("Velmora cd-player");
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QStringLiteral("spindeck");
}

QStringList MprisRootAdaptor::supportedUriSchemes() const
{
    // The schemes discFromAddress() accepts.
    return {QStringLiteral("cdda"), QStringLiteral("file")};
}

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    // Disc images; an audio CD itself comes as a cdda:// address.
    return {QStringLiteral("application/x-cue"), QStringLiteral("x-content/audio-cdda")};
}

void MprisRootAdaptor::Raise()
{
    m_service->raise();
}

void MprisRootAdaptor::Quit()
{
    m_service->quit();
}
