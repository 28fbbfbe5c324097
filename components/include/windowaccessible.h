// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>

/// Makes assistive technology see each window of class `windowClass` (that class itself, not a
/// subclass) as a frame, as Qt shows a QMainWindow. Left to Qt, a window built on a plain QWidget
/// has the Client role, which AT-SPI reads as a "filler" that screen readers do not announce as a
/// window. Called from the window's constructor, on the thread of the windows; later calls for the
/// same class do nothing.
void describeAsFrame(const QMetaObject &windowClass);
