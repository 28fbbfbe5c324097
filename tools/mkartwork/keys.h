// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>

#include <functional>

class QPainter;

/// The pictures of the player's keys. Each is opaque where the key is and filled with one key
/// colour elsewhere; the bottom-left pixel always has that colour, since the player leaves out
/// the pixels matching it.
namespace Keys {

/// Paints `draw` on a clear layer of `size`, smooths the layer's edge against `bed` and fills
/// everything the layer leaves (nearly) uncovered with `keyColour`, which no key pixel keeps.
QImage cutOut(QSize size, const QColor &bed, const QColor &keyColour,
    const std::function<void(QPainter &)> &draw);

QImage previous();
QImage play();
QImage pause();
QImage stop();
QImage forward();
QImage eject();
QImage power();
QImage volume();

/// The power key's key colour. The info window shows the power picture opaque, so this is the
/// dark of the well it sits in there rather than a loud colour.
QColor powerKeyColour();

} // namespace Keys
