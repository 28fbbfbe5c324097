#include "icons.h"

#include "palette.h"

#include <QPainter>
#include <QPainterPath>

namespace Icons {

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
        // The data side's rainbow: colours where the light breaks on the tracks.
        QConicalGradient sheen(c, 35);
        const QColor silver(206, 210, 220);
        sheen.setColorAt(0.00, silver);
        sheen.setColorAt(0.08, QColor(120, 170, 240));
        sheen.setColorAt(0.16, QColor(190, 130, 230));
        sheen.setColorAt(0.24, silver);
        sheen.setColorAt(0.42, QColor(245, 245, 250));
        sheen.setColorAt(0.50, silver);
        sheen.setColorAt(0.58, QColor(240, 200, 110));
        sheen.setColorAt(0.66, QColor(130, 215, 150));
        sheen.setColorAt(0.74, silver);
        sheen.setColorAt(0.92, QColor(150, 154, 166));
        sheen.setColorAt(1.00, silver);
        p.setPen(QPen(QColor(40, 42, 50), std::max(1.0, size / 16.0) * scale));
        p.setBrush(sheen);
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

} // namespace Icons
