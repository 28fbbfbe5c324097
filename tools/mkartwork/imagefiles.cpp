// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagefiles.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace ImageFiles {

namespace {

// One distinct colour of the picture and how many pixels have it. The median cut works on these
// instead of on pixels, so a large flat area costs no more than a single dot.
struct Entry
{
    QRgb colour;
    qint64 count;
};

int channel(QRgb c, int which)
{
    return which == 0 ? qRed(c) : which == 1 ? qGreen(c) : qBlue(c);
}

/// A box of colours for median cut, as a range into the shared entry list.
struct Box
{
    // The range is half-open: `begin` belongs to the box and `end` does not. The fields below hold
    // stale values until measure() runs, so call it after each change of the range.
    size_t begin;
    size_t end;
    int widestChannel = 0;
    int range = 0;
    qint64 population = 0;

    void measure(const std::vector<Entry> &entries)
    {
        std::array<int, 3> low {255, 255, 255}, high {0, 0, 0};
        population = 0;
        for (size_t i = begin; i < end; ++i) {
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], channel(entries[i].colour, k));
                high[k] = std::max(high[k], channel(entries[i].colour, k));
            }
            population += entries[i].count;
        }
        // Starting below zero lets red win even in a box of one colour, where all spreads are 0.
        // On a tie the earlier channel stays.
        range = -1;
        for (int k = 0; k < 3; ++k) {
            if (high[k] - low[k] > range) {
                range = high[k] - low[k];
                widestChannel = k;
            }
        }
    }
};

// A squared, weighted distance, fit only for comparing. Alpha is ignored, and the largest value, 9
// * 255 * 255 = 585225, fits an int.
int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    // Green weighs most to the eye, blue least.
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

QImage mapOnto(const QImage &source, const QList<QRgb> &palette, bool firstIsTransparent)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QImage out(image.size(), QImage::Format_Indexed8);
    out.setColorTable(palette);
    // Remembers the answer for each exact colour, so the palette is searched once per distinct
    // colour and not once per pixel.
    QHash<QRgb, uchar> nearest;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (firstIsTransparent && qAlpha(c) < 128) {
                out.setPixel(x, y, 0);
                continue;
            }
            auto found = nearest.constFind(c);
            if (found == nearest.constEnd()) {
                // With a transparent first entry the search starts at 1, so an opaque pixel can't
                // land on the see-through index.
                int best = firstIsTransparent ? 1 : 0;
                for (int i = best + 1; i < palette.size(); ++i)
                    if (distance(c, palette[i]) < distance(c, palette[best]))
                        best = i;
                found = nearest.insert(c, uchar(best));
            }
            out.setPixel(x, y, *found);
        }
    }
    return out;
}

void save(const QImage &image, const QString &path, const char *format)
{
    if (!image.save(path, format))
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

QImage toPalette256(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, qint64> histogram;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            ++histogram[rgb.pixel(x, y) | 0xff000000u];
    std::vector<Entry> entries;
    entries.reserve(size_t(histogram.size()));
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it)
        entries.push_back({it.key(), it.value()});

    std::vector<Box> boxes {{0, entries.size()}};
    boxes.front().measure(entries);
    while (boxes.size() < 256) {
        // Split the box whose colours spread widest, weighted a little by how many pixels use it.
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box &a, const Box &b) {
            // A box of one colour scores -1 and loses to any box that can still be split. A range
            // of 100 over 1023 pixels scores 100 * (1 + 10) = 1100, ahead of a range of 200 over
            // one pixel with 200 * (1 + 1) = 400.
            const auto score = [](const Box &x) {
                return x.end - x.begin < 2
                    ? -1.0
                    : x.range * (1.0 + std::log2(double(x.population) + 1.0));
            };
            return score(a) < score(b);
        });
        if (widest->end - widest->begin < 2 || widest->range == 0)
            break;
        const int k = widest->widestChannel;
        // Only this box's stretch is reordered, so the ranges of the other boxes stay valid.
        std::sort(entries.begin() + qsizetype(widest->begin),
            entries.begin() + qsizetype(widest->end), [k](const Entry &a, const Entry &b) {
                return channel(a.colour, k) < channel(b.colour, k);
            });
        // The cut falls where half the pixels, not half the colours, lie below. Counts 2, 3, 4, 1
        // give half = 5 and a cut after the second colour.
        qint64 half = widest->population / 2;
        size_t cut = widest->begin;
        for (qint64 seen = 0; cut < widest->end - 1 && seen + entries[cut].count <= half; ++cut)
            seen += entries[cut].count;
        // Keeps a colour on both sides: counts 5, 1, 1, 1 give half = 4, so the loop stops at once
        // and the cut moves up to `begin` + 1.
        cut = std::clamp(cut, widest->begin + 1, widest->end - 1);
        Box upper {cut, widest->end};
        widest->end = cut;
        widest->measure(entries);
        upper.measure(entries);
        // This comes last because growing the vector may invalidate `widest`.
        boxes.push_back(upper);
    }

    QList<QRgb> palette;
    for (const Box &box : boxes) {
        // Each box becomes the mean of its colours, weighted by pixel count.
        double r = 0, g = 0, b = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            r += qRed(entries[i].colour) * double(entries[i].count);
            g += qGreen(entries[i].colour) * double(entries[i].count);
            b += qBlue(entries[i].colour) * double(entries[i].count);
        }
        const double n = double(box.population);
        palette.append(
            qRgb(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(b / n))));
    }
    // Mapping runs before the table is padded, so no pixel can point at a filler entry.
    QImage out = mapOnto(rgb, palette, false);
    // A full table keeps the writer from packing a few-colour picture into 4 bits.
    while (palette.size() < 256)
        palette.append(qRgb(0, 0, 0));
    out.setColorTable(palette);
    return out;
}

QImage toPalette(const QImage &image, const QList<QRgb> &palette)
{
    return mapOnto(image, palette, !palette.isEmpty() && qAlpha(palette.first()) == 0);
}

// The count is a little-endian 16-bit number at offset 28. The uchar casts stop a high byte from
// turning negative. A file that can't be opened also gives 0.
int bmpBitCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(30);
    if (head.size() < 30 || !head.startsWith("BM"))
        return 0;
    return uchar(head[28]) | (uchar(head[29]) << 8);
}

void writeBmp24(const QImage &image, const QString &path)
{
    // Format_RGB32 has no alpha, and the saved file's header is read back to confirm the depth. On
    // a mismatch the file stays on disk.
    save(image.convertToFormat(QImage::Format_RGB32), path, "BMP");
    if (bmpBitCount(path) != 24)
        throw std::runtime_error(path.toStdString() + " was not written with 24 bits a pixel");
}

void writeBmp8(const QImage &image, const QString &path)
{
    // An indexed picture keeps its own colours and table, and only others are reduced here.
    const QImage indexed = image.format() == QImage::Format_Indexed8 ? image : toPalette256(image);
    save(indexed, path, "BMP");
    if (bmpBitCount(path) != 8)
        throw std::runtime_error(path.toStdString() + " was not written with 8 bits a pixel");
}

void writePng(const QImage &image, const QString &path)
{
    save(image, path, "PNG");
}

void writeFile(const QByteArray &bytes, const QString &path)
{
    QFile file(path);
    // QFile buffers its writes, so a full disk may only show at flush().
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace ImageFiles
