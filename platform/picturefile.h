#pragma once

#include <QImage>
#include <QString>

/// Reads a picture file whole, choosing its kind by the file name's extension ("bmp": a Windows
/// bitmap). Throws Error "Cannot open file %1", "Bitmap image is not valid" or
/// "Unknown picture file extension (.%1)"; a picture is returned only when read completely.
QImage loadPictureFile(const QString &fileName);

/// Saves `image` as a Windows bitmap. The old file is replaced only once the new one is written
/// completely. Throws Error "Cannot create file %1" (with `fileName` as given) on failure.
void saveBitmapFile(const QImage &image, const QString &fileName);
