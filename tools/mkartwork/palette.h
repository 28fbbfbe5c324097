// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

/// The colours every picture of the player shares, so the keys, the faces and the skins are lit
/// and tinted alike. Light comes from the top left throughout.
namespace Palette {

// Plate: dark anodised metal of the player's face.
inline const QColor plate {50, 52, 57};
inline const QColor plateLight {86, 89, 96};
inline const QColor plateShadow {18, 19, 22};
inline const QColor plateEngraved {28, 29, 33};
inline const QColor captionInk {168, 172, 180};

// The colour around each key, to which its outer edge is smoothed: close to the plate near the
// button row, so a smoothed edge never shows a fringe on the default face.
inline const QColor keyBed {38, 40, 44};

/// Pixels of this colour are left out when a key is drawn.
inline const QColor transparentKey {255, 0, 255};

// Chrome of the transport keys.
inline const QColor chromeTop {236, 238, 242};
inline const QColor chromeMid {170, 174, 182};
inline const QColor chromeLow {104, 108, 116};
inline const QColor chromeRim {40, 42, 46};
inline const QColor symbol {28, 30, 34};

// The power key: dark rubber with a green lamp.
inline const QColor rubber {34, 35, 38};
inline const QColor rubberLight {78, 80, 86};
inline const QColor lampOn {96, 232, 96};
inline const QColor lampGlow {40, 130, 46};

// Liquid-crystal display.
inline const QColor lcdTop {170, 194, 132};
inline const QColor lcdBottom {150, 176, 114};
inline const QColor lcdShade {112, 134, 84};
inline const QColor lcdGrid {142, 166, 106};

// The window background shown around small skins.
inline const QColor silver {192, 192, 192};

} // namespace Palette
