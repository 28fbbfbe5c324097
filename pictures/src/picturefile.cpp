// SPDX-License-Identifier: GPL-3.0-or-later
#include "picturefile.h"

#include "error.h"
#include "localpath.h"
#include "regularfile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdlib>

namespace {

// Compression codes of the Windows info headers whose rows are stored unpacked.
constexpr quint32 biRgb = 0;
constexpr quint32 biBitfields = 3;
constexpr quint32 biAlphaBitfields = 6;

// OS/2 1.x headers have 16-bit sizes and no compression field.
constexpr quint32 coreHeaderSize = 12;
// The shortest header with 32-bit sizes (OS/2 2.x may stop after the bit count).
constexpr quint32 minInfoHeaderSize = 16;
constexpr qsizetype fileHeaderSize = 14;

// Even the sparsest bitmap (1 bit per pixel) a decoded limit allows is far smaller than this;
// reading stops here, which also bounds endless sources such as device files.
constexpr qint64 maxFileBytes = 2 * maxBitmapBytes;

quint32 readU16(QByteArrayView data, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(data.data()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 readU32(QByteArrayView data, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(data.data()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

bool isUnpacked(quint32 compression)
{
    return compression == biRgb || compression == biBitfields || compression == biAlphaBitfields;
}

[[noreturn]] void throwInvalidBitmap()
{
    throw Error(QStringLiteral("Bitmap image is not valid"));
}

} // namespace

bool isPlausibleBitmap(QByteArrayView file)
{
    if (file.size() < fileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M')
        return false;
    const qint64 pixelOffset = readU32(file, 10);
    const quint32 headerSize = readU32(file, fileHeaderSize);

    qint64 width = 0;
    qint64 height = 0;
    quint32 bitCount = 0;
    quint32 compression = biRgb;
    if (headerSize == coreHeaderSize) {
        if (file.size() < fileHeaderSize + coreHeaderSize)
            return false;
        width = readU16(file, 18);
        height = readU16(file, 20);
        bitCount = readU16(file, 24);
    } else if (headerSize >= minInfoHeaderSize) {
        if (file.size() < fileHeaderSize + minInfoHeaderSize)
            return false;
        width = qint32(readU32(file, 18));
        height = qint32(readU32(file, 22));
        bitCount = readU16(file, 28);
        if (headerSize >= 20 && file.size() >= fileHeaderSize + 20)
            compression = readU32(file, 30);
    } else {
        return false;
    }

    height = std::llabs(height); // negative: rows stored top-down
    if (width <= 0 || height == 0 || width * height > maxBitmapBytes / 4)
        return false;

    // Qt's reader fills missing rows silently; a cut-short file must not pass as a picture.
    if (isUnpacked(compression) && bitCount >= 1 && bitCount <= 32) {
        const qint64 stride = (width * bitCount + 31) / 32 * 4;
        if (file.size() < pixelOffset + stride * height)
            return false;
    }
    return true;
}

QImage decodeBitmap(const QByteArray &bytes)
{
    if (!isPlausibleBitmap(bytes))
        throwInvalidBitmap();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(int(maxBitmapBytes / (qint64(1024) * 1024)));
    QImage image = reader.read();
    if (image.isNull())
        throwInvalidBitmap();
    // A skin's pixels are colours only, as in every other bitmap: the alpha mask of a 32-bit
    // (or 16-bit) file with a V4/V5 header is dropped, so the window never shows through.
    // The reader keeps the colours of fully transparent pixels, and dropping the mask keeps them.
    if (image.hasAlphaChannel())
        image.convertTo(QImage::Format_RGB32);
    return image;
}

QImage readImageByName(const QString &fileName)
{
    const QByteArray kind = QFileInfo(fileName).suffix().toLower().toLatin1();
    QImageReader reader(fileName, kind);
    reader.setAutoDetectImageFormat(kind.isEmpty());
    return reader.read();
}

QImage loadPictureFile(const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix();
    if (extension.compare(QLatin1String("bmp"), Qt::CaseInsensitive) != 0)
        throw Error(QStringLiteral("Unknown picture file extension (.%1)").arg(extension));

    // Only a regular file is read, and no more of it than a skin can be: a named pipe would
    // block the window for good, a device would be read without end.
    if (!isRegularFile(fileName))
        throw Error(QStringLiteral("Cannot open file %1").arg(displayPath(fileName)));
    const std::optional<QByteArray> bytes = readRegularFile(fileName, maxFileBytes);
    if (!bytes) {
        if (fileIdentity(fileName).size > maxFileBytes)
            throwInvalidBitmap();
        throw Error(QStringLiteral("Cannot open file %1").arg(displayPath(fileName)));
    }
    return decodeBitmap(*bytes);
}

void saveBitmapFile(const QImage &image, const QString &fileName)
{
    QSaveFile file(fileName);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        QImageWriter writer(&file, "bmp");
        written = writer.write(image);
    }
    // Without commit() the temporary file is discarded and any old file stays as it was.
    if (!written || !file.commit())
        throw Error(QStringLiteral("Cannot create file %1").arg(fileName));
}
