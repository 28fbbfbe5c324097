// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

/// Small drawing steps shared by the faces, keys and skins. All work on whole pixels so edges
/// stay crisp at the player's small size.
namespace Drawing {

/// Mixes `a` and `b`; `t` = 0 gives `a`, 1 gives `b`.
QColor mix(const QColor &a, const QColor &b, double t);

/// Fills `area` of `image` with horizontally brushed metal around `base`: each row drifts a
/// little lighter or darker and carries fine streaks. The same `seed` gives the same grain.
void brushedMetal(
    QImage &image, const QRect &area, const QColor &base, quint32 seed, int strength = 6);

/// A one-pixel bevel on the inside of `r`: `topLeft` on the top and left edges, `bottomRight` on
/// the others. Swap the colours for a recess.
void bevel(QPainter &p, const QRect &r, const QColor &topLeft, const QColor &bottomRight);

/// A recessed frame around `hole`, `depth` pixels wide, cut into a plate of colour `plate`.
void recess(QPainter &p, const QRect &hole, int depth, const QColor &plate);

/// Text cut into a plate: letters in `ink` with an `edge` one pixel under them, top-left at
/// `topLeft`. Returns the text's width.
int engrave(QPainter &p, const QPoint &topLeft, const QString &text, int pixelSize, bool bold,
    const QColor &ink, const QColor &edge, double letterSpacing = 0);

/// A slotted screw head of radius `r` centred on the middle of pixel `centre`.
void screw(QPainter &p, const QPoint &centre, int r, const QColor &plate);

/// A loudspeaker grille: rows of small drilled holes, staggered, filling `area`.
void grille(QPainter &p, const QRect &area, int pitch, const QColor &plate);

/// A horizontal groove line from x `x0` to `x1` at row `y`.
void groove(QPainter &p, int x0, int x1, int y, const QColor &plate);

/// The liquid-crystal glass of a display, filling `r`, with its unlit dot grid.
void lcdGlass(QPainter &p, const QRect &r);

} // namespace Drawing
