#pragma once

#include <QImage>

namespace Icons {

/// The program's emblem, a compact disc seen at a slant of light, `size` pixels square, with a
/// transparent background and centre hole.
QImage disc(int size);

} // namespace Icons
