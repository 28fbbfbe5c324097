// SPDX-License-Identifier: GPL-3.0-or-later
#include "drawing.h"

#include "palette.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace Drawing {

QColor mix(const QColor &a, const QColor &b, double t)
{
    auto channel = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(
        channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

void brushedMetal(QImage &image, const QRect &area, const QColor &base, quint32 seed, int strength)
{
    QRandomGenerator random(seed);
    const QRect r = area.intersected(image.rect());
    // A slow drift from row to row, so the brushing reads as long strokes, not as noise.
    double drift = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        drift = std::clamp(drift * 0.7 + (random.bounded(2 * strength + 1) - strength) * 0.5,
            -double(strength), double(strength));
        double streak = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            if (random.bounded(24) == 0)
                streak = random.bounded(2 * strength + 1) - strength;
            streak *= 0.92;
            const int d = int(drift + streak * 0.6) + random.bounded(3) - 1;
            image.setPixelColor(x, y,
                QColor(std::clamp(base.red() + d, 0, 255), std::clamp(base.green() + d, 0, 255),
                    std::clamp(base.blue() + d, 0, 255)));
        }
    }
}

void bevel(QPainter &p, const QRect &r, const QColor &topLeft, const QColor &bottomRight)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
    p.restore();
}

void recess(QPainter &p, const QRect &hole, int depth, const QColor &plate)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // The cut's walls: the upper and left ones face away from the light.
    for (int i = 0; i < depth; ++i) {
        const QRect ring = hole.adjusted(-depth + i, -depth + i, depth - i, depth - i);
        const double t = double(i) / std::max(1, depth - 1);
        bevel(p, ring, mix(Palette::plateShadow, plate, 0.25 + 0.35 * t),
            mix(Palette::plateLight, plate, 0.2 + 0.5 * t));
    }
    p.restore();
}

int engrave(QPainter &p, const QPoint &topLeft, const QString &text, int pixelSize, bool bold,
    const QColor &ink, const QColor &edge, double letterSpacing)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setHintingPreference(QFont::PreferFullHinting);
    p.save();
    p.setFont(font);
    const QRect box(topLeft, QSize(1000, pixelSize * 2));
    p.setPen(edge);
    p.drawText(box.translated(0, 1), Qt::AlignLeft | Qt::AlignTop, text);
    p.setPen(ink);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    p.restore();
    return QFontMetrics(font).horizontalAdvance(text);
}

void screw(QPainter &p, const QPoint &centre, int r, const QColor &plate)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF c(centre.x() + 0.5, centre.y() + 0.5);
    // Countersink shadow, then the head lit from the top left, then the slot.
    p.setPen(Qt::NoPen);
    p.setBrush(mix(plate, Palette::plateShadow, 0.6));
    p.drawEllipse(c, r + 1.0, r + 1.0);
    QRadialGradient head(c - QPointF(r * 0.4, r * 0.4), r * 1.6);
    head.setColorAt(0, mix(Palette::chromeTop, plate, 0.25));
    head.setColorAt(1, mix(Palette::chromeLow, plate, 0.5));
    p.setBrush(head);
    p.drawEllipse(c, double(r), double(r));
    p.setPen(QPen(mix(Palette::plateShadow, plate, 0.3), 1.2));
    p.drawLine(c + QPointF(-r * 0.7, r * 0.7), c + QPointF(r * 0.7, -r * 0.7));
    p.restore();
}

void grille(QPainter &p, const QRect &area, int pitch, const QColor &plate)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor hole = mix(Palette::plateShadow, plate, 0.15);
    const QColor rim = mix(Palette::plateLight, plate, 0.35);
    int row = 0;
    for (int y = area.top(); y + 1 <= area.bottom(); y += pitch, ++row) {
        const int start = area.left() + (row % 2 ? pitch / 2 : 0);
        for (int x = start; x + 1 <= area.right(); x += pitch) {
            p.fillRect(x, y, 2, 2, hole);
            p.fillRect(x, y + 2, 2, 1, rim);
        }
    }
    p.restore();
}

void groove(QPainter &p, int x0, int x1, int y, const QColor &plate)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(mix(Palette::plateShadow, plate, 0.2));
    p.drawLine(x0, y, x1, y);
    p.setPen(mix(Palette::plateLight, plate, 0.3));
    p.drawLine(x0, y + 1, x1, y + 1);
    p.restore();
}

void lcdGlass(QPainter &p, const QRect &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QLinearGradient light(r.topLeft(), r.bottomLeft());
    light.setColorAt(0, Palette::lcdTop);
    light.setColorAt(1, Palette::lcdBottom);
    p.fillRect(r, light);
    // The unlit dot matrix behind the glass, faint enough that text reads over it.
    for (int y = r.top() + 2; y < r.bottom(); y += 3)
        for (int x = r.left() + 2; x < r.right(); x += 3)
            p.fillRect(x, y, 1, 1, Drawing::mix(Palette::lcdGrid, Palette::lcdBottom, 0.35));
    // The bezel's shadow falls on the glass along the top and left.
    p.setPen(Palette::lcdShade);
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(mix(Palette::lcdShade, Palette::lcdTop, 0.5));
    p.drawLine(r.left() + 1, r.top() + 1, r.right(), r.top() + 1);
    p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom());
    p.restore();
}

} // namespace Drawing
