// SPDX-License-Identifier: GPL-3.0-or-later
#include "mprisclient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

namespace {
// Reaches the running player from outside, by a playerctl process that blocks for up to DeadlineMs
// and by a query to the session bus.
constexpr int DeadlineMs = 5000;
} // namespace

QString playerctl(const QStringList &arguments)
{
    QProcess process;
    process.start(
        QStringLiteral("playerctl"), QStringList {QStringLiteral("-p"), "spindeck"} + arguments);
    // waitForFinished is also false when playerctl could not start, so that gives the failure text
    // too.
    if (!process.waitForFinished(DeadlineMs) || process.exitCode() != 0)
        return QStringLiteral("<playerctl %1 failed>").arg(arguments.join(QLatin1Char(' ')));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool playerOnTheBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.mpris.MediaPlayer2.spindeck"));
}
