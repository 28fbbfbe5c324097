// SPDX-License-Identifier: GPL-3.0-or-later
#include "playerinstance.h"

#include "applicationid.h"
#include "discaddress.h"
#include "localpath.h"
#include "mprisnames.h"
#include "mprisservice.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QLoggingCategory>

#include <filesystem>
#include <system_error>

Q_LOGGING_CATEGORY(lcInstance, "spindeck.instance", QtWarningMsg)

namespace {
// A running player answers at once and opens the disc afterwards; one that does not answer in
// this time is blocked (its volume control is open, say) and takes the call when it is back.
constexpr int AnswerMs = 5000;
// The running player may end between our claim and our call; then we try to be the player.
constexpr int Attempts = 3;

enum class HandOver { Done, NoPlayer, Failed };

HandOver handOver(const QDBusConnection &bus, const QString &address)
{
    // Sent to the holder of the lock, which serves the player's object under both of its names.
    const QString player = QString::fromLatin1(ApplicationId);
    QDBusMessage call = address.isEmpty()
        ? QDBusMessage::createMethodCall(player, QString::fromLatin1(MprisObjectPath),
            QString::fromLatin1(MprisRootInterface), QStringLiteral("Raise"))
        : QDBusMessage::createMethodCall(player, QString::fromLatin1(MprisObjectPath),
            QString::fromLatin1(MprisPlayerInterface), QStringLiteral("OpenUri"));
    if (!address.isEmpty())
        call << address;
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, AnswerMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return HandOver::Done;
    switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
        // One that ended meanwhile does not answer either; its name is free then.
        if (!bus.interface()->isServiceRegistered(player).value())
            return HandOver::NoPlayer;
        qCWarning(lcInstance) << "the running player is busy; it opens the disc when it is back";
        return HandOver::Done;
    case QDBusError::ServiceUnknown:
        return HandOver::NoPlayer;
    default:
        qCWarning(lcInstance) << "the running player refused the disc:" << reply.errorMessage();
        return HandOver::Failed;
    }
}
} // namespace

PlayerStart claimOrHandOver(MprisService &service, const QString &driveOrImage)
{
    std::error_code noFolder; // a working folder that is gone leaves relative names unfound
    const QString folder = pathFromLocal(std::filesystem::current_path(noFolder).native());
    const QString address = handoverAddress(driveOrImage, folder);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (service.start() != MprisService::NameTaken)
            return PlayerStart::RunHere;
        switch (handOver(service.bus(), address)) {
        case HandOver::Done:
            return PlayerStart::HandedOver;
        case HandOver::Failed:
            return PlayerStart::Failed;
        case HandOver::NoPlayer:
            break;
        }
    }
    return PlayerStart::Failed;
}
