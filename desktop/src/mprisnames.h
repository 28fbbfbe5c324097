#pragma once

// Where the player is found on the session bus. The service name is also the lock that keeps a
// second player from starting.
inline constexpr char MprisServiceName[] = "org.mpris.MediaPlayer2.spindeck";
inline constexpr char MprisObjectPath[] = "/org/mpris/MediaPlayer2";
inline constexpr char MprisRootInterface[] = "org.mpris.MediaPlayer2";
inline constexpr char MprisPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
