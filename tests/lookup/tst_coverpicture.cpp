// SPDX-License-Identifier: GPL-3.0-or-later
// What of a downloaded cover reaches the disk: its pixels, scaled, and nothing else.

#include "coverpicture.h"
#include "jpegfixtures.h"
#include "markedpicture.h"
#include "redirectrule.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

namespace {
const QByteArray Marker = "MARKER-0f3c-comment";

// A picture of `size` in `format` with Marker as its comment, and `trailer` after its end.
QByteArray picture(const QSize &size, const char *format, const QByteArray &trailer = {})
{
    return markedPicture(size, format, Marker) + trailer;
}

// CRC-32 as PNG's chunks carry it, bit by bit.
quint32 pngCrc(QByteArrayView bytes)
{
    quint32 crc = 0xffffffffU;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? 0xedb88320U ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

void putBigEndian(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// A whole PNG of one pixel whose header claims `side` x `side` (its CRC made to match).
QByteArray pngClaiming(quint32 side)
{
    QByteArray png = picture({1, 1}, "png");
    putBigEndian(png, 16, side);
    putBigEndian(png, 20, side);
    putBigEndian(png, 29, pngCrc(QByteArrayView(png).sliced(12, 17)));
    return png;
}

// `png` with one byte of its first IDAT chunk's data changed, its CRC left as it was.
QByteArray withWrongCrc(QByteArray png)
{
    const qsizetype data = png.indexOf("IDAT") + 4;
    png[data + 1] = char(png.at(data + 1) ^ 0x01);
    return png;
}
} // namespace

class TestCoverPicture : public QObject
{
    Q_OBJECT

private slots:
    void kept_data()
    {
        QTest::addColumn<QByteArray>("downloaded");
        QTest::addColumn<QSize>("size");
        QTest::newRow("a large JPEG, scaled")
            << picture({1200, 900}, "jpeg", "TRAILER" + Marker) << QSize(500, 375);
        QTest::newRow("a tall PNG, scaled") << picture({600, 1200}, "png") << QSize(250, 500);
        QTest::newRow("a small JPEG, as large as it is")
            << picture({300, 300}, "jpeg") << QSize(300, 300);
        QTest::newRow("a sliver keeps a pixel") << picture({4000, 2}, "png") << QSize(500, 1);
        QTest::newRow("a progressive JPEG, scaled")
            << progressiveJpeg({1600, 1200}, Qt::darkCyan, JpegColours::Ycc) << QSize(500, 375);
        QTest::newRow("a CMYK JPEG, as Adobe writes it")
            << progressiveJpeg({300, 200}, Qt::darkCyan, JpegColours::Cmyk) << QSize(300, 200);
        QTest::newRow("a JPEG with bytes after its end")
            << picture({64, 64}, "jpeg", QByteArray(1000, '\0')) << QSize(64, 64);
    }
    void kept()
    {
        QFETCH(QByteArray, downloaded);
        QFETCH(QSize, size);
        QString error;
        const std::optional<QByteArray> kept = coverPicture(downloaded, &error);
        QVERIFY2(kept, qPrintable(error));
        QVERIFY(kept->startsWith("\x89PNG\r\n\x1a\n"));
        QVERIFY(!kept->contains(Marker));
        QVERIFY(!kept->contains("TRAILER"));
        QBuffer buffer;
        buffer.setData(*kept);
        QImageReader reader(&buffer, "png");
        QVERIFY(reader.textKeys().isEmpty());
        const QImage image = reader.read();
        QCOMPARE(image.size(), size);
        QCOMPARE(image.pixelColor(0, 0).rgb() & 0xf0f0f0, QColor(Qt::darkCyan).rgb() & 0xf0f0f0);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("downloaded");
        QTest::addColumn<QString>("why");
        const QString neither = QStringLiteral("no JPEG or PNG");
        QTest::newRow("nothing") << QByteArray() << neither;
        QTest::newRow("a web page")
            << QByteArray("<!DOCTYPE html><html><body>Not here</body>") << neither;
        QTest::newRow("a picture in another format") << picture({64, 64}, "bmp") << neither;
        QTest::newRow("a PNG that claims 30000 x 30000 pixels")
            << pngClaiming(30000) << QStringLiteral("too large");
        QTest::newRow("a PNG that claims 4097 x 4097 pixels")
            << pngClaiming(4097) << QStringLiteral("too large");
        QTest::newRow("a PNG that needs more memory than a cover may")
            << pngClaiming(4096) << QStringLiteral("cannot be decoded");
        QTest::newRow("larger than a cover may be")
            << picture({8, 8}, "png", QByteArray(MaxCoverSize, 'x')) << QStringLiteral("bytes");

        // Only whole pictures: what a decoder would fill in with grey is no cover.
        const QByteArray jpeg = detailedJpeg({256, 256});
        QTest::newRow("a JPEG without its end marker")
            << jpeg.chopped(2) << QStringLiteral("cut short");
        QTest::newRow("a JPEG cut in its data")
            << jpeg.left(jpeg.size() * 3 / 5) << QStringLiteral("cut short");
        QTest::newRow("a progressive JPEG cut in its data")
            << progressiveJpeg({640, 480}, Qt::darkCyan, JpegColours::Ycc).chopped(40)
            << QStringLiteral("cut short");
        const QByteArray png = picture({64, 64}, "png");
        QTest::newRow("a PNG without IEND") << png.chopped(12) << QStringLiteral("no IEND");
        QTest::newRow("a PNG cut in its data") << png.chopped(30) << QStringLiteral("no IEND");
        QTest::newRow("a PNG with a wrong CRC") << withWrongCrc(png) << QStringLiteral("CRC");

        // What would cost far more than a cover is worth.
        QTest::newRow("a progressive JPEG of 150,000 scans")
            << withScans(progressiveJpeg({2048, 2048}, Qt::gray, JpegColours::Grey), 150000)
            << QStringLiteral("scans");
        QTest::newRow("a progressive CMYK JPEG of 4096 x 4096 pixels") << withFrameSize(
            progressiveJpeg({64, 64}, Qt::darkCyan, JpegColours::Cmyk), {4096, 4096})
                                                                       << QStringLiteral("memory");
        QTest::newRow("a JPEG that claims 4097 x 4097 pixels")
            << withFrameSize(picture({64, 64}, "jpeg"), {4097, 4097}) << QStringLiteral("pixels");
    }
    void refused()
    {
        QFETCH(QByteArray, downloaded);
        QFETCH(QString, why);
        QVERIFY(downloaded.size() <= MaxCoverSize || why == u"bytes");
        QString error;
        QCOMPARE(coverPicture(downloaded, &error), std::nullopt);
        QVERIFY2(error.contains(why), qPrintable(error));
    }

    // Where each fetch may be sent on: the titles to their server alone, AccurateRip on its
    // host, a cover anywhere; none from https down to http, nor to anything but a web address.
    void redirects_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("sameServer");
        QTest::addColumn<bool>("sameHost");
        QTest::addColumn<bool>("anyHost");
        const QString archive = QStringLiteral("https://coverartarchive.org/release/x/front-500");
        QTest::newRow("another path on the server")
            << "http://127.0.0.1:5000/a"
            << "http://127.0.0.1:5000/b" << true << true << true;
        QTest::newRow("the host in capitals") << "http://example.org/a"
                                              << "http://EXAMPLE.org/b" << true << true << true;
        QTest::newRow("another host")
            << archive << "https://images.example.org/a.jpg" << false << false << true;
        QTest::newRow("another port") << "http://127.0.0.1:5000/a"
                                      << "http://127.0.0.1:5001/a" << false << true << true;
        QTest::newRow("http to https on the host")
            << "http://example.org/a"
            << "https://example.org/a" << false << true << true;
        QTest::newRow("https to http on the host")
            << "https://example.org/a"
            << "http://example.org/a" << false << false << false;
        QTest::newRow("https to http elsewhere")
            << archive << "http://images.example.org/a.jpg" << false << false << false;
        QTest::newRow("to a file") << "http://127.0.0.1/a"
                                   << "file:///etc/passwd" << false << false << false;
        QTest::newRow("to no host") << "http://127.0.0.1/a"
                                    << "http:///a.jpg" << false << false << false;
    }
    void redirects()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, sameServer);
        QFETCH(bool, sameHost);
        QFETCH(bool, anyHost);
        QCOMPARE(mayFollowRedirect(QUrl(from), QUrl(to), RedirectRule::SameServer), sameServer);
        QCOMPARE(mayFollowRedirect(QUrl(from), QUrl(to), RedirectRule::SameHost), sameHost);
        QCOMPARE(mayFollowRedirect(QUrl(from), QUrl(to), RedirectRule::AnyHost), anyHost);
    }
};

QTEST_GUILESS_MAIN(TestCoverPicture)
#include "tst_coverpicture.moc"
