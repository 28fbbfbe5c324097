// SPDX-License-Identifier: GPL-3.0-or-later
#include "faces.h"

#include "drawing.h"
#include "keys.h"
#include "palette.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace Faces {

namespace {

using Drawing::mix;

// Where the player puts its parts, in client pixels.
const QRect panelRect(16, 18, 306, 19);
const QRect windowRect(0, 0, 372, 88);
const QRect transportTray(6, 63, 139, 24);
constexpr int ejectX = 160;
constexpr int rowTop = 64;

/// The dark glass frame and the recess the display sits in, cut into the plate.
void displayWindow(QPainter &p, const QRect &panel, const QColor &plate)
{
    const QRect glass = panel.adjusted(-1, -1, 1, 1);
    p.fillRect(glass, QColor(12, 14, 12));
    Drawing::recess(p, glass, 2, plate);
}

/// The recessed bed under the transport keys and the round cup around the eject key.
void keyBeds(QPainter &p, const QColor &plate, const QColor &bed)
{
    p.fillRect(transportTray, bed);
    Drawing::recess(p, transportTray, 1, plate);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Centred on the eject key's disc, which spans pixels 1..21 of its picture.
    const QPointF eject(ejectX + 11.5, rowTop + 11.5);
    constexpr double cup = 12.5;
    p.setPen(QPen(mix(Palette::plateLight, plate, 0.3), 1));
    p.setBrush(bed);
    p.drawEllipse(eject, cup, cup);
    p.setPen(QPen(mix(Palette::plateShadow, plate, 0.2), 1));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(eject.x() - cup, eject.y() - cup, 2 * cup, 2 * cup), 30 * 16, 180 * 16);
    p.restore();
}

/// Smooth random-looking noise in [-1, 1] from a few crossed waves; cheap and repeatable.
double waves(double x, double y, double seed)
{
    return (std::sin(x * 0.071 + seed) * std::cos(y * 0.13 - seed * 0.7)
               + std::sin((x + y) * 0.031 + seed * 1.9) * 0.7 + std::sin(x * 0.23 - y * 0.11) * 0.3)
        / 2.0;
}

QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Palette::plate);
    return image;
}

} // namespace

QImage background()
{
    QImage image = canvas({383, 114});
    Drawing::brushedMetal(image, image.rect(), Palette::plate, 1998);
    QPainter p(&image);
    const QColor plate = Palette::plate;
    Drawing::bevel(p, windowRect, Palette::plateLight, Palette::plateShadow);
    Drawing::bevel(p, windowRect.adjusted(1, 1, -1, -1), mix(Palette::plateLight, plate, 0.5),
        mix(Palette::plateShadow, plate, 0.5));

    displayWindow(p, panelRect, plate);
    Drawing::engrave(p, {262, 2}, QStringLiteral("VELMORA"), 9, true, Palette::captionInk,
        Palette::plateShadow, 1.2);
    Drawing::screw(p, {6, 7}, 2, plate);
    Drawing::screw(p, {6, 51}, 2, plate);
    Drawing::screw(p, {365, 51}, 2, plate);

    Drawing::groove(p, 13, 358, 46, plate);
    Drawing::engrave(p, {14, 50}, QStringLiteral("COMPACT DISC PLAYER"), 7, false,
        mix(Palette::captionInk, plate, 0.35), Palette::plateShadow, 0.8);

    keyBeds(p, plate, Palette::keyBed);
    Drawing::grille(p, QRect(196, 66, 138, 19), 4, plate);
    return image;
}

QImage panel()
{
    QImage image(306, 19, QImage::Format_RGB32);
    QPainter p(&image);
    Drawing::lcdGlass(p, image.rect());
    return image;
}

QImage info()
{
    QImage image = canvas({432, 317});
    Drawing::brushedMetal(image, image.rect(), Palette::plate, 146);
    QPainter p(&image);
    const QColor plate = Palette::plate;
    const QRect visible(0, 0, 422, 313);
    Drawing::bevel(p, visible, Palette::plateLight, Palette::plateShadow);
    Drawing::bevel(p, visible.adjusted(1, 1, -1, -1), mix(Palette::plateLight, plate, 0.5),
        mix(Palette::plateShadow, plate, 0.5));

    const int name = Drawing::engrave(p, {22, 12}, QStringLiteral("VELMORA"), 16, true,
        Palette::captionInk, Palette::plateShadow, 2.5);
    Drawing::engrave(p, {22 + name + 6, 17}, QStringLiteral("cd-player"), 11, false,
        mix(Palette::captionInk, plate, 0.3), Palette::plateShadow);

    // The close key is shown opaque here: its well is the flat colour around the key itself.
    const QRect well(384, 7, 36, 25);
    p.fillRect(well, Keys::powerKeyColour());
    Drawing::recess(p, well, 2, plate);

    const QRect display(20, 50, 381, 151);
    displayWindow(p, display, plate);
    Drawing::lcdGlass(p, display);

    Drawing::groove(p, 12, 409, 214, plate);
    Drawing::grille(p, QRect(24, 228, 230, 66), 5, plate);
    Drawing::engrave(p, {268, 232}, QStringLiteral("DIGITAL PLAYBACK"), 11, true,
        mix(Palette::captionInk, plate, 0.2), Palette::plateShadow, 1.0);
    Drawing::engrave(p, {268, 250}, QStringLiteral("16-BIT  44.1 kHz"), 11, false,
        mix(Palette::captionInk, plate, 0.35), Palette::plateShadow, 1.0);
    for (const QPoint &c : {QPoint(8, 8), QPoint(8, 304), QPoint(413, 304), QPoint(413, 44)})
        Drawing::screw(p, c, 3, plate);
    return image;
}

QImage walnut()
{
    QImage image = canvas(windowRect.size());
    QRandomGenerator random(1971);
    const QColor dark(70, 36, 16), light(146, 88, 46);
    for (int y = 0; y < image.height(); ++y) {
        double fibre = 0;
        for (int x = 0; x < image.width(); ++x) {
            // Growth rings run along the board, bent gently; fine fibres streak through them.
            const double ring = y * 0.55 + 1.6 * std::sin(x / 71.0 + y / 29.0)
                + 0.8 * std::sin(x / 23.0) + 1.2 * waves(x * 0.5, y, 3.1);
            const double band = std::pow(0.5 + 0.5 * std::sin(ring * 1.1), 1.5);
            if (random.bounded(18) == 0)
                fibre = (random.bounded(21) - 10) / 100.0;
            fibre *= 0.95;
            const double t = 0.2 + 0.6 * band + fibre + (random.bounded(5) - 2) / 100.0;
            image.setPixelColor(x, y, mix(dark, light, std::clamp(t, 0.0, 1.0)));
        }
    }
    QPainter p(&image);
    const QColor brassLight(236, 204, 120), brass(188, 148, 64), brassDark(106, 78, 28);
    Drawing::bevel(p, windowRect, mix(light, Qt::white, 0.2), QColor(40, 20, 8));

    // A brass bezel around the display, then the glass.
    const QRect bezel = panelRect.adjusted(-4, -4, 4, 4);
    QLinearGradient metal(bezel.topLeft(), bezel.bottomLeft());
    metal.setColorAt(0, brassLight);
    metal.setColorAt(0.5, brass);
    metal.setColorAt(1, brassDark);
    p.fillRect(bezel, metal);
    Drawing::bevel(p, bezel, brassLight, brassDark);
    Drawing::bevel(p, panelRect.adjusted(-1, -1, 1, 1), brassDark, brassLight);
    p.fillRect(panelRect, QColor(20, 16, 10));

    // A brass strip the keys rest on, and a brass caption plate beside the power key.
    const QRect strip(4, 62, 364, 26);
    QLinearGradient stripMetal(strip.topLeft(), strip.bottomLeft());
    stripMetal.setColorAt(0, brass);
    stripMetal.setColorAt(1, brassDark);
    p.fillRect(strip, stripMetal);
    Drawing::bevel(p, strip, brassLight, QColor(60, 40, 12));
    Drawing::recess(p, transportTray.adjusted(1, 1, -1, -1), 1, brass);
    p.fillRect(transportTray.adjusted(1, 1, -1, -1), QColor(52, 40, 24));
    Drawing::grille(p, QRect(196, 66, 138, 19), 4, brass);
    const QRect badge(262, 1, 70, 14);
    p.fillRect(badge, metal);
    Drawing::bevel(p, badge, brassLight, brassDark);
    Drawing::engrave(
        p, {268, 3}, QStringLiteral("VELMORA"), 9, true, QColor(70, 46, 12), brassLight, 1.0);
    for (const QPoint &c : {QPoint(264, 8), QPoint(330, 8)})
        Drawing::screw(p, c, 1, brass);
    return image;
}

QImage slate()
{
    QImage image = canvas({300, 70});
    QRandomGenerator random(7);
    const QColor stone(74, 84, 98);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Cleaved layers run diagonally; flecks of mica catch the light here and there.
            const double layer = waves(x * 1.6 + y * 2.2, y * 1.3, 0.4) * 9;
            const int speck = random.bounded(9) - 4 + (random.bounded(90) == 0 ? 26 : 0);
            const int d = int(layer) + speck;
            image.setPixelColor(x, y,
                QColor(std::clamp(stone.red() + d, 0, 255), std::clamp(stone.green() + d, 0, 255),
                    std::clamp(stone.blue() + d + 2, 0, 255)));
        }
    }
    QPainter p(&image);
    const QRect face = image.rect();
    Drawing::bevel(p, face, QColor(140, 150, 166), QColor(24, 28, 36));
    displayWindow(p, panelRect, stone);
    keyBeds(p, stone, QColor(40, 46, 56));
    Drawing::engrave(p, {8, 44}, QStringLiteral("VELMORA"), 10, true, QColor(200, 210, 224),
        QColor(30, 34, 42), 2.0);
    Drawing::engrave(p, {100, 46}, QStringLiteral("slate edition"), 9, false, QColor(150, 162, 180),
        QColor(30, 34, 42));
    return image;
}

QImage aurora()
{
    QImage image = canvas({420, 120});
    QRandomGenerator random(2024);
    const QColor skyTop(6, 10, 34), skyLow(34, 14, 58);
    const QColor green(70, 240, 150), violet(180, 90, 230);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor c = mix(skyTop, skyLow, y / double(image.height() - 1));
            // Two curtains of light, waving across the sky, with fine vertical rays.
            const double rays = 0.6 + 0.25 * std::sin(x * 0.37 + 3 * std::sin(x * 0.031))
                + 0.15 * std::sin(x * 1.3 + 4 * std::sin(x * 0.2));
            const double g = 44 + 12 * std::sin(x / 47.0) + 5 * std::sin(x / 13.0);
            const double v = 74 + 8 * std::sin(x / 61.0 + 1.5);
            // Curtains have a sharp lower hem and fade out slowly upwards.
            const auto curtain = [y](double hem, double rise) {
                return y > hem ? std::exp(-std::pow((y - hem) / 3.5, 2))
                               : std::exp(-(hem - y) / rise);
            };
            const double gi = curtain(g, 16) * rays;
            const double vi = curtain(v, 10) * rays * 0.6;
            c = mix(c, green, std::min(1.0, gi * 0.85));
            c = mix(c, violet, std::min(1.0, vi * 0.8));
            image.setPixelColor(x, y, c);
        }
    }
    for (int i = 0; i < 140; ++i) {
        const int x = random.bounded(image.width()), y = random.bounded(image.height());
        const QColor sky = image.pixelColor(x, y);
        image.setPixelColor(x, y, mix(sky, Qt::white, 0.4 + random.bounded(60) / 100.0));
    }
    QPainter p(&image);
    const QColor night(14, 14, 40);
    displayWindow(p, panelRect, night);
    // A smoked-glass band behind the keys, so they stay legible over the bright sky.
    p.fillRect(QRect(0, 60, 420, 60), QColor(0, 0, 16, 140));
    p.setPen(QColor(120, 220, 200, 120));
    p.drawLine(0, 60, 419, 60);
    keyBeds(p, night, QColor(10, 10, 26));
    Drawing::engrave(p, {262, 2}, QStringLiteral("VELMORA"), 9, true, QColor(200, 255, 230),
        QColor(0, 0, 0, 160), 1.2);
    return image;
}

} // namespace Faces
