// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The real program's windows on the test X server, found and driven through xdotool.

/// The player window's client area stands where it asks to be: there is no window manager.
inline constexpr int WindowLeft = 219;
inline constexpr int WindowTop = 179;

/// Runs xdotool; false when it fails. Its output goes to `output` when given.
bool xdotool(const QStringList &arguments, QByteArray *output = nullptr);

/// The ids of the visible windows with this title (and client size, when given).
QStringList visibleWindows(const QString &title, const QByteArray &size = {});

/// The id of a visible window with this title (and client size, when given), or empty.
QString visibleWindow(const QString &title, const QByteArray &size = {});

/// The player window's id, or empty while it is not on the screen. Qt also makes a 1x1 window
/// of the same title: the size tells them apart.
QString playerWindow();
