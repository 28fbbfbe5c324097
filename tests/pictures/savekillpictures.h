// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

// The two pictures the kill test saves by turns: large, so that a save takes long enough for
// kills to land in the middle of writing, and different in every row, so a mix of both shows.
inline QImage savedPicture(int seed)
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + seed) & 0xff, (y * 3 + seed) & 0xff, (x ^ y ^ seed) & 0xff);
    }
    return image;
}

inline QImage oldPicture()
{
    return savedPicture(0);
}

inline QImage newPicture()
{
    return savedPicture(77);
}
