// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPalette>
#include <QRect>

#include <algorithm>
#include <cmath>

// How well a text reads on what lies behind it, as WCAG 2 measures it: 1 (none) to 21 (black on
// white); 4.5 is the least for body text.

/// The relative luminance of an sRGB colour, 0 (black) to 1 (white).
inline double relativeLuminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour))
        + 0.0722 * linear(qBlue(colour));
}

inline double contrastRatio(QRgb a, QRgb b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The contrast of a text drawn in `area`: `withText` and `without` are the same picture with and
/// without it. Each pixel the text changed is set against the one it covered; the text's full ink
/// (not its smoothed edges) is the best of them. 1 when the text changed nothing.
inline double textContrast(const QImage &withText, const QImage &without, const QRect &area)
{
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (withText.pixel(x, y) != without.pixel(x, y))
                best = std::max(best, contrastRatio(withText.pixel(x, y), without.pixel(x, y)));
        }
    }
    return best;
}

/// A dark desktop palette, as GTK's Adwaita dark gives one: light text on dark grey.
inline QPalette darkDesktopPalette()
{
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x24, 0x24, 0x24));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text,
             QPalette::ButtonText, QPalette::ToolTipText, QPalette::BrightText})
        dark.setColor(role, QColor(0xee, 0xee, 0xee));
    return dark;
}
