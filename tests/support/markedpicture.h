// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSize>

/// A picture of `size`, one colour, encoded in `format` ("jpeg", "png") with `marker` as its
/// comment: what a cover server might send, with text that must not reach the cache. Empty when
/// Qt cannot write the format.
QByteArray markedPicture(const QSize &size, const char *format, const QByteArray &marker);
