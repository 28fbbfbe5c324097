// SPDX-License-Identifier: GPL-3.0-or-later
#include "icons.h"

#include "palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QtMath>

#include <cmath>

namespace Icons {

namespace {

// The data side's rainbow: colours where the light breaks on the tracks, around the disc from
// the angle SheenStart.
constexpr double SheenStart = 35;
const QGradientStops &sheen()
{
    static const QColor silver(206, 210, 220);
    static const QGradientStops stops {{0.00, silver}, {0.08, QColor(120, 170, 240)},
        {0.16, QColor(190, 130, 230)}, {0.24, silver}, {0.42, QColor(245, 245, 250)},
        {0.50, silver}, {0.58, QColor(240, 200, 110)}, {0.66, QColor(130, 215, 150)},
        {0.74, silver}, {0.92, QColor(150, 154, 166)}, {1.00, silver}};
    return stops;
}

// The rainbow's colour at `t` (0 to 1) around the disc.
QColor sheenAt(double t)
{
    const QGradientStops &stops = sheen();
    for (qsizetype i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].first) {
            const double f = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
            const QColor &a = stops[i - 1].second;
            const QColor &b = stops[i].second;
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * f),
                float(a.greenF() + (b.greenF() - a.greenF()) * f),
                float(a.blueF() + (b.blueF() - a.blueF()) * f));
        }
    }
    return stops.constLast().second;
}

QString number(double value)
{
    return QString::number(value, 'f', 2);
}

// A circle as path data, for shapes with holes.
QString circlePath(double cx, double cy, double r)
{
    return QStringLiteral("M%1,%2 a%3,%3 0 1,0 %4,0 a%3,%3 0 1,0 %5,0 Z")
        .arg(number(cx - r), number(cy), number(r), number(2 * r), number(-2 * r));
}

} // namespace

QImage disc(int size)
{
    // Drawn large and scaled down, so the rings stay round at 16 pixels.
    constexpr int scale = 8;
    const double s = size * scale;
    QImage big(size * scale, size * scale, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    {
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPointF c(s / 2, s / 2);
        const double r = s / 2 - scale * 0.5;
        QPainterPath ring;
        ring.addEllipse(c, r, r);
        ring.addEllipse(c, r * 0.14, r * 0.14);
        QConicalGradient rainbow(c, SheenStart);
        rainbow.setStops(sheen());
        p.setPen(QPen(QColor(40, 42, 50), std::max(1.0, size / 16.0) * scale));
        p.setBrush(rainbow);
        p.drawPath(ring);
        // The clear hub around the hole.
        QPainterPath hub;
        hub.addEllipse(c, r * 0.36, r * 0.36);
        hub.addEllipse(c, r * 0.14, r * 0.14);
        p.setPen(QPen(QColor(110, 114, 124), scale * 0.8));
        p.setBrush(QColor(232, 234, 240));
        p.drawPath(hub);
    }
    return big.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QByteArray discSvg()
{
    // The same disc as disc(size) draws, at 256 units. SVG has no gradient around a centre: the
    // rainbow is laid in thin ring pieces, each a little wider than its turn so no seam shows,
    // from under the hub to the rim (no clipping, which not every icon renderer knows).
    constexpr double size = 256;
    constexpr double c = size / 2;
    constexpr double r = c - 0.5;
    constexpr double inner = r * 0.3;
    constexpr int pieces = 180;
    const auto at = [](double degrees, double radius) {
        const double a = qDegreesToRadians(degrees);
        return number(c + radius * std::cos(a)) + u',' + number(c - radius * std::sin(a));
    };
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" "
                                 "height=\"256\" viewBox=\"0 0 256 256\">\n");
    for (int i = 0; i < pieces; ++i) {
        const double from = SheenStart + 360.0 * i / pieces;
        const double to = SheenStart + 360.0 * (i + 1) / pieces + 0.6;
        // Anticlockwise on the screen along the rim, back clockwise along the inner edge.
        svg += QStringLiteral(
            "<path fill=\"%1\" d=\"M%2 L%3 A%4,%4 0 0,0 %5 L%6 A%7,%7 0 0,1 %2 Z\"/>\n")
                   .arg(sheenAt((i + 0.5) / pieces).name(), at(from, inner), at(from, r), number(r),
                       at(to, r), at(to, inner), number(inner));
    }
    svg += QStringLiteral(
        "<path fill=\"none\" stroke=\"#282a32\" stroke-width=\"16\" d=\"%1\"/>\n"
        "<path fill=\"#e8eaf0\" fill-rule=\"evenodd\" stroke=\"#6e727c\" stroke-width=\"0.8\" "
        "d=\"%2\"/>\n"
        "</svg>\n")
               .arg(circlePath(c, c, r) + u' ' + circlePath(c, c, r * 0.14),
                   circlePath(c, c, r * 0.36) + u' ' + circlePath(c, c, r * 0.14));
    return svg.toUtf8();
}

} // namespace Icons
