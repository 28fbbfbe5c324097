// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>

namespace Icons {

/// The program's emblem, a compact disc seen at a slant of light, `size` pixels square, with a
/// transparent background and centre hole.
QImage disc(int size);

/// The same emblem as a scalable picture (SVG), for the desktop's icon theme.
QByteArray discSvg();

} // namespace Icons
