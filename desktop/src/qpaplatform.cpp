// SPDX-License-Identifier: GPL-3.0-or-later
#include "qpaplatform.h"

#include <QtGlobal>

QByteArray preferredPlatform(
    const QByteArray &chosen, const QByteArray &waylandDisplay, const QByteArray &x11Display)
{
    if (!chosen.isEmpty() || waylandDisplay.isEmpty() || x11Display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

bool preferX11OnWayland()
{
    const QByteArray platform = preferredPlatform(
        qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"));
    return !platform.isEmpty() && qputenv("QT_QPA_PLATFORM", platform);
}
