// SPDX-License-Identifier: GPL-3.0-or-later
#include "keys.h"

#include "drawing.h"
#include "palette.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Keys {

namespace {

// Below this coverage a pixel is counted as outside the key: it would only show as a faint
// smudge of the bed colour on a skin that is not dark.
constexpr int coverageThreshold = 40;

// All transport keys share one height so the row reads as a set: rows 2..19 of the picture.
constexpr double pillTop = 2;
constexpr double pillHeight = 18;

/// Draws a symbol twice: a light cut edge one pixel lower, then the dark ink, so it reads as
/// engraved in the chrome.
void engraved(const std::function<void(const QColor &, int)> &symbol)
{
    symbol(QColor(255, 255, 255, 150), 1);
    symbol(Palette::symbol, 0);
}

void chromePill(QPainter &p, const QRectF &r)
{
    QPainterPath pill;
    pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
    QLinearGradient chrome(r.topLeft(), r.bottomLeft());
    chrome.setColorAt(0.0, Palette::chromeTop);
    chrome.setColorAt(0.45, Drawing::mix(Palette::chromeTop, Palette::chromeMid, 0.7));
    chrome.setColorAt(0.55, Palette::chromeLow);
    chrome.setColorAt(1.0, Palette::chromeMid);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::chromeRim);
    p.drawPath(pill);
    QPainterPath face;
    face.addRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
    p.setBrush(chrome);
    p.drawPath(face);
    // A glint along the upper rim, where the light from the top left catches the edge.
    p.setPen(QPen(QColor(255, 255, 255, 170), 1));
    p.setBrush(Qt::NoBrush);
    const QRectF glint = r.adjusted(2.5, 1.5, -2.5, -r.height() / 2);
    p.drawArc(QRectF(glint.left(), glint.top(), glint.height() * 2, glint.height() * 2), 90 * 16,
        90 * 16);
    p.setRenderHint(QPainter::Antialiasing, false);
}

QImage pillKey(QSize size, double left, double width,
    const std::function<void(QPainter &, const QColor &, int)> &symbol)
{
    return cutOut(size, Palette::keyBed, Palette::transparentKey, [&](QPainter &p) {
        chromePill(p, QRectF(left, pillTop, width, pillHeight));
        engraved([&](const QColor &c, int dy) { symbol(p, c, dy); });
    });
}

// Symbol rows: 9 rows from row 6, with the cut edge on row 15, centred on the pill.
constexpr int symbolTop = 6;
constexpr int symbolHeight = 9;

void leftTriangle(QPainter &p, const QColor &c, int tipX, int y)
{
    for (int r = 0; r < symbolHeight; ++r) {
        const int w = std::min(r, symbolHeight - 1 - r) + 1;
        p.fillRect(tipX + (symbolHeight + 1) / 2 - w, y + r, w, 1, c);
    }
}

void rightTriangle(QPainter &p, const QColor &c, int baseX, int y)
{
    for (int r = 0; r < symbolHeight; ++r) {
        const int w = std::min(r, symbolHeight - 1 - r) + 1;
        p.fillRect(baseX, y + r, w, 1, c);
    }
}

} // namespace

QImage cutOut(QSize size, const QColor &bed, const QColor &keyColour,
    const std::function<void(QPainter &)> &draw)
{
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        draw(p);
    }
    QImage key(size, QImage::Format_RGB32);
    key.fill(bed);
    {
        QPainter p(&key);
        p.drawImage(0, 0, layer);
    }
    const QRgb keyRgb = keyColour.rgb();
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (qAlpha(layer.pixel(x, y)) < coverageThreshold) {
                key.setPixel(x, y, keyRgb);
            } else if (key.pixel(x, y) == keyRgb) {
                // A key pixel of exactly the key colour would vanish on screen.
                key.setPixel(x, y, qRgb(qRed(keyRgb) ^ 1, qGreen(keyRgb), qBlue(keyRgb)));
            }
        }
    }
    Q_ASSERT(key.pixel(0, size.height() - 1) == keyRgb);
    return key;
}

QImage previous()
{
    return pillKey({32, 22}, 1, 29, [](QPainter &p, const QColor &c, int dy) {
        p.fillRect(9, symbolTop + dy, 2, symbolHeight, c);
        leftTriangle(p, c, 11, symbolTop + dy);
        leftTriangle(p, c, 16, symbolTop + dy);
    });
}

QImage play()
{
    return pillKey({27, 22}, 0, 23,
        [](QPainter &p, const QColor &c, int dy) { rightTriangle(p, c, 10, symbolTop + dy); });
}

QImage pause()
{
    return pillKey({26, 23}, 1, 22, [](QPainter &p, const QColor &c, int dy) {
        p.fillRect(8, symbolTop + dy, 3, symbolHeight, c);
        p.fillRect(13, symbolTop + dy, 3, symbolHeight, c);
    });
}

QImage stop()
{
    return pillKey({28, 23}, 1, 22, [](QPainter &p, const QColor &c, int dy) {
        p.fillRect(8, symbolTop + 1 + dy, 8, symbolHeight - 2, c);
    });
}

QImage forward()
{
    return pillKey({31, 23}, 1, 29, [](QPainter &p, const QColor &c, int dy) {
        rightTriangle(p, c, 10, symbolTop + dy);
        rightTriangle(p, c, 15, symbolTop + dy);
        p.fillRect(20, symbolTop + dy, 2, symbolHeight, c);
    });
}

QImage eject()
{
    return cutOut({22, 25}, Palette::keyBed, Palette::transparentKey, [](QPainter &p) {
        const QRectF disc(1, 1, 21, 21);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::chromeRim);
        p.drawEllipse(disc);
        QRadialGradient chrome(QPointF(8, 6), 17);
        chrome.setColorAt(0.0, Palette::chromeTop);
        chrome.setColorAt(0.55, Palette::chromeMid);
        chrome.setColorAt(1.0, Palette::chromeLow);
        p.setBrush(chrome);
        p.drawEllipse(disc.adjusted(1, 1, -1, -1));
        p.setRenderHint(QPainter::Antialiasing, false);
        engraved([&p](const QColor &c, int dy) {
            for (int r = 0; r < 5; ++r)
                p.fillRect(11 - r, 7 + r + dy, 2 * r + 1, 1, c);
            p.fillRect(7, 13 + dy, 9, 2, c);
        });
    });
}

QColor powerKeyColour()
{
    return QColor(22, 23, 26);
}

QImage power()
{
    return cutOut({32, 21}, powerKeyColour(), powerKeyColour(), [](QPainter &p) {
        const QRectF body(1, 1, 30, 19);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(8, 8, 10));
        p.drawRoundedRect(body, 5, 5);
        QLinearGradient rubber(body.topLeft(), body.bottomLeft());
        rubber.setColorAt(0, Palette::rubberLight);
        rubber.setColorAt(0.15, Drawing::mix(Palette::rubberLight, Palette::rubber, 0.6));
        rubber.setColorAt(1, Palette::rubber);
        p.setBrush(rubber);
        p.drawRoundedRect(body.adjusted(1, 1, -1, -1), 4, 4);
        // The lamp: a lit green lens in a dark socket, with a little glow around it.
        const QPointF lamp(8.5, 10.5);
        QRadialGradient glow(lamp, 5);
        glow.setColorAt(0, QColor(80, 220, 80, 120));
        glow.setColorAt(1, QColor(80, 220, 80, 0));
        p.setBrush(glow);
        p.drawEllipse(lamp, 5.0, 5.0);
        p.setBrush(QColor(6, 20, 8));
        p.drawEllipse(lamp, 3.0, 3.0);
        QRadialGradient lens(lamp - QPointF(0.8, 0.8), 2.6);
        lens.setColorAt(0, QColor(220, 255, 210));
        lens.setColorAt(0.4, Palette::lampOn);
        lens.setColorAt(1, Palette::lampGlow);
        p.setBrush(lens);
        p.drawEllipse(lamp, 2.2, 2.2);
        // The usual power sign, printed light grey on the rubber.
        const QPointF sign(21.5, 11);
        QPen ink(QColor(176, 180, 186), 1.4);
        ink.setCapStyle(Qt::RoundCap);
        p.setPen(ink);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(sign.x() - 4, sign.y() - 4, 8, 8), 60 * 16, -300 * 16);
        p.drawLine(QPointF(sign.x(), sign.y() - 5.5), QPointF(sign.x(), sign.y() - 1));
    });
}

QImage volume()
{
    return cutOut({20, 20}, Palette::keyBed, Palette::transparentKey, [](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath speaker;
        speaker.moveTo(2.5, 7.5);
        speaker.lineTo(5.5, 7.5);
        speaker.lineTo(10.5, 3.0);
        speaker.lineTo(10.5, 16.0);
        speaker.lineTo(5.5, 11.5);
        speaker.lineTo(2.5, 11.5);
        speaker.closeSubpath();
        QLinearGradient chrome(0, 3, 0, 16);
        chrome.setColorAt(0, Palette::chromeTop);
        chrome.setColorAt(1, Palette::chromeLow);
        p.setPen(QPen(Palette::chromeRim, 1.0));
        p.setBrush(chrome);
        p.drawPath(speaker);
        // Sound waves, outlined dark so they read on a light skin too.
        for (const double r : {3.5, 6.5}) {
            const QRectF arc(10.5 - r, 9.5 - r, 2 * r, 2 * r);
            p.setPen(QPen(Palette::chromeRim, 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(arc, -50 * 16, 100 * 16);
            p.setPen(QPen(Palette::chromeTop, 1.2, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(arc, -50 * 16, 100 * 16);
        }
    });
}

} // namespace Keys
