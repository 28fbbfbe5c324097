// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

/// The faces behind the player's and the info window's controls, and the skins a user may pick.
/// All are full-colour here; writing them as 256-colour files is left to the caller.
namespace Faces {

/// The player's built-in face, 383 × 114, of which the window shows the top-left 372 × 88.
QImage background();
/// The liquid-crystal strip behind the status text, 306 × 19.
QImage panel();
/// The info window's face, 432 × 317.
QImage info();

/// Skins, each with a room for the display and a bed for the keys where the player puts them.
QImage walnut(); ///< wood and brass, exactly the window's 372 × 88
QImage slate(); ///< blue-grey stone, 300 × 70: smaller than the window
QImage aurora(); ///< northern lights, 420 × 120: larger than the window

} // namespace Faces
