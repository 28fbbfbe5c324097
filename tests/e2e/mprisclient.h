// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The running player as the desktop's media controls reach it, on the test session bus.

/// playerctl's output for `arguments` addressed to the player, trimmed; a text naming the
/// command when it fails, so that a comparison shows what went wrong.
QString playerctl(const QStringList &arguments);
/// Whether the player holds its name on the session bus.
bool playerOnTheBus();
