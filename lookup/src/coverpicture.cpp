// SPDX-License-Identifier: GPL-3.0-or-later
#include "coverpicture.h"

#include "jpegpicture.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <array>
#include <cstdint>

namespace {
// Turns downloaded bytes into a freshly encoded PNG that holds pixels and nothing else.
// coverPicture() tells the format by the leading bytes and decodes under limits on size and
// memory, after a PNG has been checked chunk by chunk. The image is then shrunk if needed,
// stripped by pixelsOnly() and written out. A failed step gives no value and puts its reason in
// `error`, which therefore must not be null.
constexpr char JpegStart[] = "\xff\xd8\xff";
constexpr char PngSignature[] = "\x89PNG\r\n\x1a\n";
// Given by hand, because the array also holds the terminating zero of the literal.
constexpr qsizetype PngSignatureSize = 8;
// A chunk's length, type and CRC.
constexpr qsizetype ChunkFrame = 12;
constexpr quint32 MaxChunkLength = 0x7fffffff;

constexpr JpegLimits CoverJpegLimits {MaxCoverPixels, MaxDecodeBytes, MaxJpegScans, MaxDecodeCpuMs};

// Works out, bit by bit from the lowest, what each byte value does to the checksum, so that
// crc32() needs one lookup per byte.
constexpr std::array<quint32, 256> crcTable()
{
    std::array<quint32, 256> table {};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// CRC-32 as PNG computes it over a chunk's type and data.
quint32 crc32(const char *data, qsizetype size)
{
    static constexpr std::array<quint32, 256> Table = crcTable();
    quint32 crc = 0xffffffffU;
    for (qsizetype i = 0; i < size; ++i)
        crc = Table[(crc ^ quint8(data[i])) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffU;
}

quint32 bigEndian32(const char *bytes)
{
    // The bytes go through quint8 first: where char is signed, one of 0x80 or more would otherwise
    // fill the higher bits with ones. 00 00 00 0d gives 13.
    return quint32(quint8(bytes[0])) << 24 | quint32(quint8(bytes[1])) << 16
        | quint32(quint8(bytes[2])) << 8 | quint32(quint8(bytes[3]));
}

// Whether `png` is whole: after its signature, chunks each complete and with the CRC it says, up
// to IEND. libpng would go on past a bad CRC, or make up rows when the data ends early.
bool isWholePng(const QByteArray &png, QString *error)
{
    qsizetype at = PngSignatureSize;
    // Ensures that length, type and CRC can be read before any of them is touched.
    while (png.size() - at >= ChunkFrame) {
        const quint32 length = bigEndian32(png.constData() + at);
        // Compares with what is left, so no sum can overflow. With 25 bytes left, a chunk may hold
        // 25 - 12 = 13 bytes of data; a length of 14 counts as cut short.
        if (length > MaxChunkLength || qint64(length) > png.size() - at - ChunkFrame)
            break;
        const char *type = png.constData() + at + 4;
        // The CRC covers type and data but not the length, and stands right after the data.
        if (crc32(type, 4 + qsizetype(length)) != bigEndian32(type + 4 + length)) {
            *error = QStringLiteral("a PNG chunk with a wrong CRC");
            return false;
        }
        // Reached only once the CRC of IEND has been checked too. Bytes after it are not looked
        // at.
        if (QByteArrayView(type, 4) == "IEND")
            return true;
        at += ChunkFrame + qsizetype(length);
    }
    *error = QStringLiteral("a PNG cut short: no IEND");
    return false;
}

std::optional<QImage> decodePng(const QByteArray &png, QString *error)
{
    if (!isWholePng(png, error))
        return std::nullopt;
    QBuffer input;
    input.setData(png);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input, "png");
    // Holds the reader to PNG, the format that was checked, whatever the content looks like.
    reader.setDecideFormatFromContent(false);
    // Qt refuses to allocate more for one picture.
    QImageReader::setAllocationLimit(int(MaxDecodeBytes / (qint64(1024) * 1024)));
    // Comes from the header, so a picture with too many pixels is turned away before they are
    // decoded. The product is taken in 64 bits, as it could overflow an int.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > MaxCoverPixels) {
        *error = QStringLiteral("picture of %1 x %2 pixels is too large")
                     .arg(size.width())
                     .arg(size.height());
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        *error = QStringLiteral("picture cannot be decoded: %1").arg(reader.errorString());
        return std::nullopt;
    }
    return image;
}

// A new image made of `image`'s pixels only: Qt would otherwise write its text keys (a PNG's
// or JPEG's comments) and colour profile back out.
QImage pixelsOnly(QImage image)
{
    // The profile is lost below, so the colours are converted while it is still known; otherwise
    // they would be shown as sRGB without being it.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);
    image = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The inner image only borrows the pixels of `image`, without its text or profile; copy()
    // gives the result its own memory before `image` goes away.
    return QImage(
        image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format())
        .copy();
}
} // namespace

std::optional<QByteArray> coverPicture(const QByteArray &downloaded, QString *error)
{
    if (downloaded.size() > MaxCoverSize) {
        *error = QStringLiteral("picture of %1 bytes is too large").arg(downloaded.size());
        return std::nullopt;
    }
    std::optional<QImage> image;
    if (downloaded.startsWith(JpegStart)) {
        QString why;
        image = decodeJpeg(downloaded, {MaxCoverSide, MaxCoverSide}, CoverJpegLimits, &why);
        if (!image)
            *error = QStringLiteral("JPEG refused: %1").arg(why);
    } else if (downloaded.startsWith(QByteArrayView(PngSignature, PngSignatureSize))) {
        image = decodePng(downloaded, error);
    } else {
        *error = QStringLiteral("no JPEG or PNG picture");
    }
    if (!image)
        return std::nullopt;
    // Only ever shrinks, and keeps the proportions: with a limit of 500, 1000 x 600 becomes 500 x
    // 300, and 300 x 200 stays as it is.
    if (image->width() > MaxCoverSide || image->height() > MaxCoverSide)
        *image = image->scaled(
            MaxCoverSide, MaxCoverSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QByteArray png;
    QBuffer output(&png);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "png");
    if (!writer.write(pixelsOnly(*image))) {
        *error = QStringLiteral("cannot encode the picture: %1").arg(writer.errorString());
        return std::nullopt;
    }
    return png;
}
