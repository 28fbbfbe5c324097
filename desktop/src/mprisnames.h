// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where media controls find the player on the session bus. The lock that keeps a second player
// from starting is the application's own name (applicationid.h), held beside this one.
inline constexpr char MprisServiceName[] = "org.mpris.MediaPlayer2.spindeck";
inline constexpr char MprisObjectPath[] = "/org/mpris/MediaPlayer2";
inline constexpr char MprisRootInterface[] = "org.mpris.MediaPlayer2";
inline constexpr char MprisPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
