// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/// The program's one name towards the desktop, reverse-DNS as software centres ask: the desktop
/// entry is `<ApplicationId>.desktop`, the AppStream component and the icon carry it, the media
/// controls are told it, and the player holds it on the session bus as the lock that keeps a
/// second player from starting.
inline constexpr char ApplicationId[] = "org.example.velmora.spindeck";
