// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpegfixtures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cstdio> // before jpeglib.h, which needs FILE
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {
// Makes JPEG test data in memory: two functions encode a picture, through libjpeg or through Qt,
// and two others change the bytes of one already encoded. Those two rely on layoutOf(), which
// walks the marker segments from the start and notes where the frame header, the last scan and the
// end marker lie. An offset left at -1 means not found, and they then return an empty array.
// Nothing is decoded on the way, so a changed header can disagree with the scan data behind it.
constexpr uchar Marker = 0xff;
constexpr uchar EndOfImage = 0xd9;
constexpr uchar StartOfScan = 0xda;
constexpr uchar FirstRestart = 0xd0;
constexpr uchar LastRestart = 0xd7;
constexpr uchar FirstFrame = 0xc0; // SOF0; SOF2 is progressive
constexpr uchar ProgressiveFrame = 0xc2;

uchar byteAt(const QByteArray &bytes, qsizetype at)
{
    return uchar(bytes.at(at));
}

// The big-endian length counts its own two bytes but not the marker: bytes 00 11 give 17, so the
// next segment starts 19 bytes after this marker. The caller makes sure that four bytes are there.
qsizetype segmentLength(const QByteArray &jpeg, qsizetype marker)
{
    return qsizetype(byteAt(jpeg, marker + 2)) << 8 | byteAt(jpeg, marker + 3);
}

// Where the entropy-coded data that starts at `at` ends: at the next marker that is not a
// stuffed byte or a restart.
qsizetype endOfData(const QByteArray &jpeg, qsizetype at)
{
    while (at + 1 < jpeg.size()) {
        const uchar next = byteAt(jpeg, at + 1);
        if (byteAt(jpeg, at) == Marker && next != 0 && (next < FirstRestart || next > LastRestart))
            return at;
        ++at;
    }
    // Data cut off before any marker runs to the end, which also ends the loop in layoutOf().
    return jpeg.size();
}

struct Layout
{
    qsizetype frame = -1; ///< the SOF marker
    qsizetype lastScan = -1; ///< the last SOS marker
    qsizetype end = -1; ///< the EOI marker
};

Layout layoutOf(const QByteArray &jpeg)
{
    Layout layout;
    qsizetype at = 2; // past SOI
    while (at + 2 <= jpeg.size() && byteAt(jpeg, at) == Marker) {
        const uchar kind = byteAt(jpeg, at + 1);
        if (kind == EndOfImage) {
            layout.end = at;
            break;
        }
        // The end marker has no length field, so it is handled before this check for one.
        if (at + 4 > jpeg.size())
            break;
        if (kind == FirstFrame || kind == ProgressiveFrame)
            layout.frame = at;
        const qsizetype next = at + 2 + segmentLength(jpeg, at);
        if (kind == StartOfScan) {
            // Each scan overwrites the one before, so the last one stays.
            layout.lastScan = at;
            at = endOfData(jpeg, next);
        } else {
            at = next;
        }
    }
    return layout;
}
} // namespace

QByteArray progressiveJpeg(const QSize &size, const QColor &colour, JpegColours colours)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long bufferSize = 0;
    // Given a null buffer, libjpeg allocates one itself and leaves it to the caller to free;
    // pointer and size are final only after jpeg_finish_compress().
    jpeg_mem_dest(&info, &buffer, &bufferSize);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    std::vector<JSAMPLE> pixel;
    switch (colours) {
    case JpegColours::Grey:
        info.in_color_space = JCS_GRAYSCALE;
        pixel = {JSAMPLE(qGray(colour.rgb()))};
        break;
    case JpegColours::Ycc:
        info.in_color_space = JCS_RGB;
        pixel = {JSAMPLE(colour.red()), JSAMPLE(colour.green()), JSAMPLE(colour.blue())};
        break;
    case JpegColours::Cmyk:
        info.in_color_space = JCS_CMYK;
        // Inverted, as Adobe stores it: no black ink, and each colour's ink the lack of it.
        pixel = {JSAMPLE(colour.red()), JSAMPLE(colour.green()), JSAMPLE(colour.blue()), 255};
        break;
    }
    info.input_components = int(pixel.size());
    // The defaults follow from in_color_space, and the scan script from the colour space they
    // choose, so this order matters.
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row;
    // One row serves for every scanline, as the picture has a single colour.
    for (int x = 0; x < size.width(); ++x)
        row.insert(row.end(), pixel.begin(), pixel.end());
    JSAMPROW rows[] = {row.data()};
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    QByteArray jpeg(reinterpret_cast<const char *>(buffer), qsizetype(bufferSize));
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return jpeg;
}

QByteArray withFrameSize(const QByteArray &jpeg, const QSize &size)
{
    const Layout layout = layoutOf(jpeg);
    if (layout.frame < 0)
        return {};
    QByteArray changed = jpeg;
    // The marker, its length and the sample precision; then the height and the width.
    const qsizetype at = layout.frame + 5;
    // Both fields are 16-bit, high byte first: a height of 600 is stored as 02 58.
    changed[at] = char(size.height() >> 8);
    changed[at + 1] = char(size.height());
    changed[at + 2] = char(size.width() >> 8);
    changed[at + 3] = char(size.width());
    return changed;
}

QByteArray withScans(const QByteArray &jpeg, int scans)
{
    const Layout layout = layoutOf(jpeg);
    if (layout.lastScan < 0 || layout.end < 0)
        return {};
    int had = 0;
    for (qsizetype at = jpeg.indexOf("\xff\xda"); at >= 0; at = jpeg.indexOf("\xff\xda", at + 2))
        ++had;
    // The copied piece holds the scan's header and its data. With 10 scans present and 100 wanted,
    // 90 copies are added; with enough present, the bytes stay as they were.
    const QByteArray scan = jpeg.mid(layout.lastScan, layout.end - layout.lastScan);
    return jpeg.left(layout.end) + scan.repeated(std::max(0, scans - had)) + jpeg.mid(layout.end);
}

QByteArray detailedJpeg(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // qRgb() keeps the low 8 bits of each value, so the colours wrap: at x = 40, y = 0 red is 280,
    // stored as 24.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) ^ y, (y * 13) ^ x, (x + y) * 5));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    return writer.write(image) ? bytes : QByteArray();
}
