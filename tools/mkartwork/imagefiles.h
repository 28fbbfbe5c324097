// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

/// Turning pictures into the files the player ships: exact pixel formats, checked after writing.
/// Every writer throws std::runtime_error when a file cannot be written as asked.
namespace ImageFiles {

/// Reduces `image` to at most 256 colours chosen for it (median cut, no dithering, so the
/// crisp one-pixel edges stay exact). The result always carries a full 256-entry colour table.
QImage toPalette256(const QImage &image);

/// Maps `image` onto `palette`; if the palette's first entry is fully transparent, pixels
/// less than half opaque take it.
QImage toPalette(const QImage &image, const QList<QRgb> &palette);

/// The bit count of a Windows bitmap file's header; 0 if the file is not one.
int bmpBitCount(const QString &path);

void writeBmp24(const QImage &image, const QString &path);
void writeBmp8(const QImage &image, const QString &path);
void writePng(const QImage &image, const QString &path);
/// Writes `bytes` as they are.
void writeFile(const QByteArray &bytes, const QString &path);

} // namespace ImageFiles
