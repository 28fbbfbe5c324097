// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class MprisService;

/// What a start of the program does.
enum class PlayerStart {
    RunHere, ///< this process is the player (it holds the bus name, or there is no bus)
    HandedOver, ///< a running player took the disc and came to the front: exit 0
    Failed, ///< a running player holds the name but did not take the disc
};

/// One player at a time: claims the player's bus name for `service`, or, when a running player
/// holds it, hands it `driveOrImage` to open (an empty name only raises its window). A relative
/// name is made absolute against the working folder first, the other player's being another.
PlayerStart claimOrHandOver(MprisService &service, const QString &driveOrImage);
