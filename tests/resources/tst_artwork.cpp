// SPDX-License-Identifier: GPL-3.0-or-later
// The drawn artwork as the program receives it: compiled in through the static `resources`
// library, at the sizes and pixel formats the windows rely on.

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <queue>

namespace {

// Gives empty bytes when the resource cannot be opened. loadResource() turns that into a null
// image, and builtInPicture() reports it by name.
QByteArray resourceBytes(const QString &name)
{
    QFile file(QStringLiteral(":/artwork/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Reads the colour depth from the file itself. The 14 bytes of the file header and 14 bytes of the
// next one put it at bytes 28 and 29, low byte first, so 24 and 0 give 24. Data shorter than 30
// bytes or without the BM mark gives 0, which matches no expected depth.
int bmpBitCount(const QByteArray &bytes)
{
    if (bytes.size() < 30 || !bytes.startsWith("BM"))
        return 0;
    // The casts matter where char is signed: a byte of 128 or more would otherwise turn negative
    // and spoil the sum.
    return uchar(bytes[28]) | (uchar(bytes[29]) << 8);
}

QImage loadResource(const QString &name)
{
    QImage image;
    // No format is named, so Qt finds it from the content, and the same helper serves both BMP and
    // PNG.
    image.loadFromData(resourceBytes(name));
    return image;
}

/// Key-coloured pixels not reachable from the picture's border through other key-coloured
/// pixels: holes that would show the skin through the middle of a key.
int enclosedKeyPixels(const QImage &key, QRgb keyColour)
{
    const int w = key.width(), h = key.height();
    // One flag per pixel, row after row, so pixel x,y is at y * w + x.
    std::vector<bool> seen(size_t(w * h), false);
    std::queue<QPoint> todo;
    // The range is tested first, and the chain stops there, so neither the flags nor the picture
    // are read outside their bounds.
    const auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h || seen[size_t(y) * size_t(w) + size_t(x)]
            || key.pixel(x, y) != keyColour)
            return;
        // Marked when queued and not when taken out, so a pixel enters the queue once even if
        // several neighbours reach it.
        seen[size_t(y) * size_t(w) + size_t(x)] = true;
        todo.push({x, y});
    };
    // The fill starts from every key-coloured pixel on the four edges. Corners are visited twice,
    // which the flags make harmless.
    for (int x = 0; x < w; ++x) {
        visit(x, 0);
        visit(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        visit(0, y);
        visit(w - 1, y);
    }
    // Spreads to the four direct neighbours only. Key-coloured pixels that touch the outside just
    // at a corner therefore count as enclosed.
    while (!todo.empty()) {
        const QPoint p = todo.front();
        todo.pop();
        visit(p.x() + 1, p.y());
        visit(p.x() - 1, p.y());
        visit(p.x(), p.y() + 1);
        visit(p.x(), p.y() - 1);
    }
    // Whatever has the key colour but was not reached is a hole: a closed ring around a single
    // key-coloured pixel gives 1.
    int enclosed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            enclosed += key.pixel(x, y) == keyColour && !seen[size_t(y) * size_t(w) + size_t(x)];
    return enclosed;
}

// Red and blue must both exceed green by more than 60. 200,100,200 counts, as 200 is above 160;
// 255,200,255 does not, as 255 is below 260.
bool pinkish(QRgb c)
{
    return qRed(c) > qGreen(c) + 60 && qBlue(c) > qGreen(c) + 60;
}

} // namespace

// Checks two sets of pictures: those compiled in, read through resourceBytes(), and those lying as
// files under ARTWORK_DIR, which are the skins, the larger icons and the SVG.
class TestArtwork : public QObject
{
    Q_OBJECT

private slots:
    void builtInPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bitCount");
        // The sizes are also what the player's own test expects of its pictures, 383 by 114 for
        // the face among them, so a redrawn picture has to keep its size or both tests change.
        QTest::newRow("face: 256 colours") << "background.bmp" << QSize(383, 114) << 8;
        QTest::newRow("info face: 256 colours") << "info.bmp" << QSize(432, 317) << 8;
        QTest::newRow("panel") << "panel.bmp" << QSize(306, 19) << 24;
        QTest::newRow("previous") << "previous.bmp" << QSize(32, 22) << 24;
        QTest::newRow("play") << "play.bmp" << QSize(27, 22) << 24;
        QTest::newRow("pause") << "pause.bmp" << QSize(26, 23) << 24;
        QTest::newRow("stop") << "stop.bmp" << QSize(28, 23) << 24;
        QTest::newRow("forward") << "forward.bmp" << QSize(31, 23) << 24;
        QTest::newRow("eject") << "eject.bmp" << QSize(22, 25) << 24;
        QTest::newRow("power") << "power.bmp" << QSize(32, 21) << 24;
        QTest::newRow("volume") << "volume.bmp" << QSize(20, 20) << 24;
    }
    void builtInPicture()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(int, bitCount);
        const QByteArray bytes = resourceBytes(name);
        QVERIFY2(!bytes.isEmpty(), qPrintable(name + " is not compiled in"));
        // Taken from the raw bytes, because QImage may store the picture at another depth than the
        // file has.
        QCOMPARE(bmpBitCount(bytes), bitCount);
        QImage image;
        QVERIFY(image.loadFromData(bytes, "BMP"));
        QCOMPARE(image.size(), size);
    }

    void icon_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("side");
        QTest::newRow("32") << "icon32.png" << 32;
        QTest::newRow("16") << "icon16.png" << 16;
    }
    void icon()
    {
        QFETCH(QString, name);
        QFETCH(int, side);
        const QImage image = loadResource(name);
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        // An indexed picture could hold up to 256 colours; these have to manage with 16.
        QVERIFY(image.colorCount() <= 16);
        // The disc is opaque in its body and clear at the corners.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // A quarter of the way across at half height, for side 32 the pixel 8,16, is between the
        // rim and the middle of the disc.
        QCOMPARE(qAlpha(image.pixel(side / 4, side / 2)), 255);
    }

    void keyTransparency_data()
    {
        QTest::addColumn<QString>("name");
        // A solid key has no holes; the loudspeaker is a symbol, open between its sound waves.
        QTest::addColumn<bool>("solid");
        for (const char *name : {"previous.bmp", "play.bmp", "pause.bmp", "stop.bmp", "forward.bmp",
                 "eject.bmp", "power.bmp"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        QTest::newRow("volume.bmp") << QStringLiteral("volume.bmp") << false;
    }
    void keyTransparency()
    {
        QFETCH(QString, name);
        QFETCH(bool, solid);
        // One common format makes the comparison of whole pixel values below depend on colour
        // alone.
        const QImage key = loadResource(name).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!key.isNull());
        // The bottom left pixel decides which colour is the transparent one, so a drawing must
        // leave that corner free.
        const QRgb keyColour = key.pixel(0, key.height() - 1);
        QVERIFY2(key.pixel(key.width() / 2, key.height() / 2) != keyColour,
            "a key must cover its own middle");
        if (solid)
            QCOMPARE(enclosedKeyPixels(key, keyColour), 0);
        // The edge is smoothed against a dark bed: no pink halo where the key meets its outside.
        for (int y = 0; y < key.height(); ++y) {
            for (int x = 0; x < key.width(); ++x) {
                const QRgb c = key.pixel(x, y);
                // The key colour may be pink itself, so exact matches are let through and only
                // near misses count as a halo.
                if (c != keyColour && pinkish(c))
                    QFAIL(qPrintable(QStringLiteral("pink pixel at %1,%2").arg(x).arg(y)));
            }
        }
    }

    void closeKeyBlendsIntoInfoFace()
    {
        // The info window shows the power picture opaque at 386,9, so its key colour must be the
        // colour of the face there.
        const QImage power = loadResource(QStringLiteral("power.bmp"));
        const QImage info = loadResource(QStringLiteral("info.bmp"));
        QVERIFY(!power.isNull() && !info.isNull());
        const QRgb keyColour = power.pixel(0, power.height() - 1);
        // The picture is 32 by 21 with its corner at 386,9. The three points lie just outside it:
        // 385,8 off the top left corner, 418,9 to the right and 386,30 below.
        for (const QPoint &p : {QPoint(385, 8), QPoint(386 + 32, 9), QPoint(386, 9 + 21)})
            QCOMPARE(info.pixel(p), keyColour);
    }

    void skinFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("default skin: the built-in face") << "main.bmp" << QSize(383, 114);
        QTest::newRow("exactly the window") << "skins/walnut.bmp" << QSize(372, 88);
        // The window is 372 by 88, so 300 by 70 leaves part of it uncovered and 420 by 120 reaches
        // beyond it.
        QTest::newRow("smaller than the window") << "skins/slate.bmp" << QSize(300, 70);
        QTest::newRow("larger than the window") << "skins/aurora.bmp" << QSize(420, 120);
    }
    void skinFile()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QImage image;
        QVERIFY2(image.load(QStringLiteral(ARTWORK_DIR "/") + name, "BMP"), qPrintable(name));
        QCOMPARE(image.size(), size);
    }

    void themedIcon_data()
    {
        QTest::addColumn<int>("side");
        for (const int side : {22, 24, 48, 64, 128, 256, 512})
            QTest::newRow(qPrintable(QString::number(side))) << side;
    }
    void themedIcon()
    {
        QFETCH(int, side);
        QImage image;
        const QString name = QStringLiteral(ARTWORK_DIR "/icon%1.png").arg(side);
        QVERIFY2(image.load(name, "PNG"), qPrintable(name));
        QCOMPARE(image.size(), QSize(side, side));
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The disc has a hole, so at side 48 the pixel 24,24 is clear while 12,24 in the body is
        // opaque.
        if (side >= 48) // a hole of a pixel or two is smoothed over below
            QCOMPARE(qAlpha(image.pixel(side / 2, side / 2)), 0);
        QCOMPARE(qAlpha(image.pixel(side / 4, side / 2)), 255);
    }

    void scalableIconIsTheSameDisc()
    {
        // Drawn as an icon theme draws it, it matches the largest drawn picture.
        QSvgRenderer svg(QStringLiteral(ARTWORK_DIR "/icon.svg"));
        QVERIFY(svg.isValid());
        QImage drawn(256, 256, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is cleared before anything is drawn over it.
        drawn.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&drawn);
            svg.render(&painter);
        }
        QImage picture;
        QVERIFY(picture.load(QStringLiteral(ARTWORK_DIR "/icon256.png"), "PNG"));
        // Both pictures need the same format for their channels to be compared one by one.
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        constexpr qint64 pixels = qint64(256) * 256;
        qint64 difference = 0;
        int far = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = picture.pixel(x, y);
                // The distance of two pixels is their largest difference in any channel, alpha
                // included, so an error in one channel is not averaged away.
                const int d
                    = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                difference += d;
                far += d > 64;
            }
        }
        // Edges are smoothed apart: a few pixels differ, the disc's colours and shape do not.
        QVERIFY2(difference / pixels < 6,
            qPrintable(QStringLiteral("mean difference %1").arg(difference / pixels)));
        // Up to 1023 pixels may be far apart, under 2 percent of the picture, which leaves room
        // for the edges but not for a shifted shape.
        QVERIFY2(far < 256 * 4, qPrintable(QStringLiteral("%1 pixels far apart").arg(far)));
    }
};

// Images, painting on images and the SVG renderer work without a window, so no display is needed
// to run this test.
QTEST_GUILESS_MAIN(TestArtwork)
#include "tst_artwork.moc"
