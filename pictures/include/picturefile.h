// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

/// Reads a picture file whole, choosing its kind by the file name's extension ("bmp": a Windows
/// bitmap). Throws Error "Cannot open file %1", "Bitmap image is not valid" or
/// "Unknown picture file extension (.%1)"; a picture is returned only when read completely.
QImage loadPictureFile(const QString &fileName);

/// Decodes a whole Windows bitmap file held in memory, after the checks of isPlausibleBitmap.
/// The picture is opaque: an alpha mask in the file is ignored and every pixel keeps its colour.
/// Throws Error "Bitmap image is not valid" when the bytes do not make a complete picture.
QImage decodeBitmap(const QByteArray &bytes);

/// Reads a picture of the program's own (a resource, say) by the kind its name's extension says,
/// and by that kind's reader alone: asked to guess, Qt loads every image plugin it has to probe
/// the data, which costs the start time and memory. Null when it cannot be read.
QImage readImageByName(const QString &fileName);

/// Saves `image` as a Windows bitmap. The old file is replaced only once the new one is written
/// completely. Throws Error "Cannot create file %1" (with `fileName` as given) on failure.
void saveBitmapFile(const QImage &image, const QString &fileName);

/// The most memory a decoded bitmap may take; larger pictures are refused before decoding.
inline constexpr qint64 maxBitmapBytes = qint64(128) * 1024 * 1024;

/// The checks Qt's BMP reader lacks, on a whole file's bytes: true when the headers describe a
/// Windows bitmap whose decoded size stays within maxBitmapBytes and, for uncompressed pixel
/// data, when the file holds all the rows the header promises. Decoding may still fail.
bool isPlausibleBitmap(QByteArrayView file);
