// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

/// The Qt platform to ask for, given the environment's QT_QPA_PLATFORM, WAYLAND_DISPLAY and
/// DISPLAY: in a Wayland session that also offers X11 (XWayland), X11 first, because the face
/// relies on placing its window and on its pixel size, which Wayland leaves to the compositor;
/// Wayland stays the fallback. Empty, to leave Qt's own choice, when the user chose a platform
/// or the session is not Wayland or has no X11.
QByteArray preferredPlatform(
    const QByteArray &chosen, const QByteArray &waylandDisplay, const QByteArray &x11Display);

/// Sets QT_QPA_PLATFORM to preferredPlatform() of the environment, when that is not empty, and
/// returns whether it did. Call before the application is made, and when it did, unset it once
/// the application is made, so that the programs the player starts choose their own.
bool preferX11OnWayland();
