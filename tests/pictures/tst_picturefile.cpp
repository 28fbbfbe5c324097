// SPDX-License-Identifier: GPL-3.0-or-later
#include "picturefile.h"
#include "skinfixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

namespace {

// A bitmap file with a 40-byte info header, no palette and `pixelBytes` bytes of zeroes.
QByteArray bitmapBytes(
    qint32 width, qint32 height, quint16 bitCount, quint32 compression, qsizetype pixelBytes)
{
    // A file header of 14 bytes and an info header of 40, so the pixels begin at byte 54.
    QByteArray bytes(14 + 40, '\0');
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, bytes.data() + at); };
    // Bitmap fields are little-endian whatever the machine, and some start at offsets that are not
    // a multiple of 4, so they are written through the byte pointer.
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, bytes.data() + at); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The stated file size always agrees with the real one, so a row that is too short is so only
    // by its width, height and bit count.
    put32(2, quint32(bytes.size() + pixelBytes));
    put32(10, quint32(bytes.size()));
    put32(14, 40);
    put32(18, quint32(width));
    // A negative height marks a picture stored from the top row down; the cast keeps its bits.
    put32(22, quint32(height));
    put16(26, 1);
    put16(28, bitCount);
    // 0 is uncompressed, 1 is 8-bit RLE and 3 is bit fields.
    put32(30, compression);
    // The caller chooses the number of pixel bytes regardless of the picture's size, which is how
    // the rows make files that are a byte or a row short.
    return bytes + QByteArray(pixelBytes, '\0');
}

} // namespace

// Tests reading, judging and saving bitmaps. Before each test or data row, init makes the folder
// "skins" in a temporary directory and the current one, so tests can use short relative names and
// "../main.bmp" and compare error texts that repeat the path as given. cleanup empties the
// directory again, so no row sees the files of another. Good and broken pictures come from BMP
// Suite or are built by bitmapBytes.
class TestPictureFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bmpSuite_data();
    void bmpSuite();
    void alphaMaskIgnored_data();
    void alphaMaskIgnored();
    void plausibleHeader_data();
    void plausibleHeader();
    void loadErrors_data();
    void loadErrors();
    void extensionIgnoresCase();
    void saveWritesSamePixels();
    void failedSaveKeepsOldFile();
    void saveWhereNoFolderCanBe();

private:
    QTemporaryDir m_dir;
    QString m_oldCurrent;
};

void TestPictureFile::init()
{
    QVERIFY(m_dir.isValid());
    m_oldCurrent = QDir::currentPath();
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("skins")));
    QVERIFY(QDir::setCurrent(m_dir.filePath(QStringLiteral("skins"))));
}

void TestPictureFile::cleanup()
{
    // Leave the folder before it is deleted, or the process would be left in one that no longer
    // exists. The directory itself is made again because m_dir serves all tests.
    QDir::setCurrent(m_oldCurrent);
    QVERIFY(QDir(m_dir.path()).removeRecursively());
    QVERIFY(QDir().mkpath(m_dir.path()));
}

void TestPictureFile::bmpSuite_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QSize>("size"); // g: the size it must load at
    QTest::addColumn<bool>("mustRefuse"); // b: files Qt's reader alone would pass or choke on

    // The files whose size is not the usual 127 x 64. A file that is not listed here gets that
    // size as the default of value() below.
    const QHash<QString, QSize> oddSizes {{"pal8nonsquare.bmp", {127, 32}},
        {"pal8w124.bmp", {124, 61}}, {"pal8w125.bmp", {125, 62}}, {"pal8w126.bmp", {126, 63}}};
    const QStringList refused {"shortfile.bmp", "reallybig.bmp", "badwidth.bmp", "badplanes.bmp"};
    // BMP Suite sorts its files into good, questionable and bad ones.
    for (const QString folder : {"g", "q", "b"}) {
        const QDir dir(QStringLiteral(BMPSUITE_DIR "/") + folder);
        const QStringList files = dir.entryList({"*.bmp"}, QDir::Files);
        // A wrong path would give an empty list and so no rows, and the test would check nothing
        // without anyone noticing.
        QVERIFY2(files.size() >= 20, qPrintable(dir.path()));
        for (const QString &file : files)
            QTest::newRow(qPrintable(folder + "/" + file))
                << dir.filePath(file) << folder << oddSizes.value(file, QSize(127, 64))
                << (folder == "b" && refused.contains(file));
    }
}

void TestPictureFile::bmpSuite()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QSize, size);
    QFETCH(bool, mustRefuse);

    QImage image;
    // An empty string means that nothing was thrown.
    const QString error = errorOf([&] { image = loadPictureFile(path); });
    if (folder == "g") {
        QCOMPARE(error, QString());
        QCOMPARE(image.size(), size);
        return;
    }
    // A questionable or bad file may load or be refused, but a refusal must carry the loader's own
    // message. Only the files marked mustRefuse have no choice.
    if (!error.isEmpty() || mustRefuse)
        QCOMPARE(error, QStringLiteral("Bitmap image is not valid"));
    else
        QVERIFY(!image.isNull());
}

void TestPictureFile::alphaMaskIgnored_data()
{
    QTest::addColumn<QString>("file"); // in BMP Suite's q/: 32-bit, V5 header with an alpha mask
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("colour"); // the pixel's colour bits in the file

    // In both files (27, 21) has alpha 0 and (27, 37) alpha 98; they differ in where alpha sits.
    QTest::newRow("alpha in the high byte, fully transparent")
        << "rgba32-1.bmp" << QPoint(27, 21) << qRgb(0, 255, 0);
    QTest::newRow("alpha in the high byte, partly transparent")
        << "rgba32-1.bmp" << QPoint(27, 37) << qRgb(255, 0, 0);
    QTest::newRow("alpha between red and green, fully transparent")
        << "rgba32-2.bmp" << QPoint(27, 21) << qRgb(0, 255, 0);
    QTest::newRow("alpha between red and green, partly transparent")
        << "rgba32-2.bmp" << QPoint(27, 37) << qRgb(255, 0, 0);
}

// Both qRgb and pixel() of an image without alpha give an alpha of 255, so the values compare
// directly. Had the alpha been multiplied in, the red pixel with alpha 98 would come out as (98,
// 0, 0) and the fully transparent one as black.
void TestPictureFile::alphaMaskIgnored()
{
    QFETCH(QString, file);
    QFETCH(QPoint, at);
    QFETCH(QRgb, colour);
    // Drawn as its colours, like every other bitmap: nothing behind a skin shows through it.
    const QImage image = loadPictureFile(QStringLiteral(BMPSUITE_DIR "/q/") + file);
    QVERIFY(!image.hasAlphaChannel());
    QCOMPARE(image.pixel(at), colour);
}

void TestPictureFile::plausibleHeader_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("plausible");

    // 32 bytes in all; the row that is one byte short has 31.
    const qsizetype rows8x4 = qsizetype(8) * 4; // 8 pixels of 8 bits: rows of 8 bytes
    QTest::newRow("complete 8-bit") << bitmapBytes(8, 4, 8, 0, rows8x4) << true;
    QTest::newRow("complete top-down") << bitmapBytes(8, -4, 8, 0, rows8x4) << true;
    QTest::newRow("one byte short") << bitmapBytes(8, 4, 8, 0, rows8x4 - 1) << false;
    // Three pixels of 3 bytes make 9, padded to 12, so two rows need 24 bytes. The next row has
    // just 18.
    QTest::newRow("24-bit rows padded to 4 bytes")
        << bitmapBytes(3, 2, 24, 0, qsizetype(2) * 12) << true;
    QTest::newRow("24-bit rows missing padding")
        << bitmapBytes(3, 2, 24, 0, qsizetype(2) * 9) << false;
    // 4 x 4 pixels of 4 bytes need 64 bytes and get 60.
    QTest::newRow("short bitfields") << bitmapBytes(4, 4, 32, 3, 4 * 4 * 4 - 4) << false;
    // The length of RLE data depends on the picture, so the header cannot say whether 2 bytes are
    // too few.
    QTest::newRow("RLE is not measured") << bitmapBytes(8, 4, 8, 1, 2) << true;
    // RLE is excused from the length check but not from the bound on size: this would be 3.6
    // billion pixels.
    QTest::newRow("60000 x 60000 RLE") << bitmapBytes(60000, 60000, 8, 1, 2) << false;
    QTest::newRow("60000 x 60000 top-down") << bitmapBytes(60000, -60000, 1, 0, 16) << false;
    // The rows with a zero or negative side bring 64 bytes, more than enough, so it is the side
    // itself that is refused.
    QTest::newRow("zero width") << bitmapBytes(0, 4, 8, 0, 64) << false;
    QTest::newRow("zero height") << bitmapBytes(8, 0, 8, 0, 64) << false;
    QTest::newRow("negative width") << bitmapBytes(-8, 4, 8, 0, 64) << false;
    // Only the first two bytes are exchanged; the rest is a complete bitmap.
    QTest::newRow("not BM") << QByteArray("PK").append(bitmapBytes(8, 4, 8, 0, 32).mid(2)) << false;
    // 20 bytes end inside the width field, which takes bytes 18 to 21.
    QTest::newRow("header cut") << bitmapBytes(8, 4, 8, 0, 0).left(20) << false;
    QTest::newRow("empty") << QByteArray() << false;

    // The older header has 12 bytes, with width and height as 16-bit values at 18 and 20, followed
    // by planes and bit count. The pixels then begin at byte 26, so the offset at 10 has to be
    // written anew.
    QByteArray core = bitmapBytes(8, 4, 8, 0, 0).left(14 + 12);
    qToLittleEndian<quint32>(12, core.data() + 14);
    qToLittleEndian<quint16>(8, core.data() + 18);
    qToLittleEndian<quint16>(4, core.data() + 20);
    qToLittleEndian<quint16>(1, core.data() + 22);
    qToLittleEndian<quint16>(8, core.data() + 24);
    qToLittleEndian<quint32>(quint32(core.size()), core.data() + 10);
    QTest::newRow("OS/2 header complete") << core + QByteArray(rows8x4, '\0') << true;
    // 24 bytes for 32, one whole row missing.
    QTest::newRow("OS/2 header short") << core + QByteArray(rows8x4 - 8, '\0') << false;
}

void TestPictureFile::plausibleHeader()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, plausible);
    QCOMPARE(isPlausibleBitmap(file), plausible);
}

// The messages repeat the name just as it was passed in. The files themselves are made in
// loadErrors.
void TestPictureFile::loadErrors_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message");

    const QString cannotOpen = QStringLiteral("Cannot open file %1");
    QTest::newRow("missing") << "absent.bmp" << cannotOpen.arg("absent.bmp");
    QTest::newRow("missing, parent path kept")
        << "../absent.bmp" << cannotOpen.arg("../absent.bmp");
    QTest::newRow("directory") << "folder.bmp" << cannotOpen.arg("folder.bmp");
    // A pipe would block the window for good, a device would be read without end.
    QTest::newRow("named pipe") << "pipe.bmp" << cannotOpen.arg("pipe.bmp");
    QTest::newRow("link to a named pipe") << "link-pipe.bmp" << cannotOpen.arg("link-pipe.bmp");
    QTest::newRow("link to /dev/zero") << "zero.bmp" << cannotOpen.arg("zero.bmp");
    QTest::newRow("link to a directory") << "link-folder.bmp" << cannotOpen.arg("link-folder.bmp");
    QTest::newRow("png") << "picture.png"
                         << "Unknown picture file extension (.png)";
    // No such file exists, yet the message is about the extension, so that is checked before the
    // file is opened.
    QTest::newRow("extension as written") << "Absent.JPEG"
                                          << "Unknown picture file extension (.JPEG)";
    QTest::newRow("no extension") << "main"
                                  << "Unknown picture file extension (.)";
    QTest::newRow("text") << "words.bmp"
                          << "Bitmap image is not valid";
    QTest::newRow("empty") << "empty.bmp"
                           << "Bitmap image is not valid";
    QTest::newRow("60000 x 60000") << "huge.bmp"
                                   << "Bitmap image is not valid";
}

// Makes the whole set of files for each row, whichever it uses. That works because the current
// folder is empty every time; a leftover would make mkdir, mkfifo and link fail.
void TestPictureFile::loadErrors()
{
    QFETCH(QString, fileName);
    QFETCH(QString, message);
    QVERIFY(QDir().mkdir("folder.bmp"));
    // Nobody ever writes to this pipe, so a loader that opened it for reading in the ordinary way
    // would hang here.
    QCOMPARE(::mkfifo("pipe.bmp", 0600), 0);
    QVERIFY(QFile::link("pipe.bmp", "link-pipe.bmp"));
    QVERIFY(QFile::link("/dev/zero", "zero.bmp"));
    QVERIFY(QFile::link("folder.bmp", "link-folder.bmp"));
    // The content is a complete bitmap, so only the extension can be the reason for the refusal.
    QVERIFY(writeFile("picture.png", bitmapBytes(8, 4, 8, 0, 32)));
    QVERIFY(writeFile("words.bmp", "not a picture at all"));
    QVERIFY(writeFile("empty.bmp", {}));
    QVERIFY(writeFile("huge.bmp", bitmapBytes(60000, 60000, 8, 1, 64)));

    QCOMPARE(errorOf([&] { loadPictureFile(fileName); }), message);
}

void TestPictureFile::extensionIgnoresCase()
{
    QVERIFY(QFile::copy(BMPSUITE_DIR "/g/rgb24.bmp", "SKIN.Bmp"));
    QCOMPARE(loadPictureFile("SKIN.Bmp").size(), QSize(127, 64));
}

void TestPictureFile::saveWritesSamePixels()
{
    QVERIFY(writeFile("../main.bmp", "the previous skin"));
    const QImage picture = testPicture(200, 50);
    saveBitmapFile(picture, "../main.bmp");

    const QImage saved = loadPictureFile(m_dir.filePath("main.bmp"));
    // The loader may return another pixel format than the picture was made in, so both are brought
    // to RGB32 first.
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), picture);
    // Only files are listed, so "skins" does not appear, and a temporary file left by the save
    // would.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList {"main.bmp"});
}

void TestPictureFile::failedSaveKeepsOldFile()
{
    const QByteArray old = contentsOf(BMPSUITE_DIR "/g/rgb24.bmp");
    QVERIFY(writeFile("../main.bmp", old));

    QString error;
    {
        // At 3 bytes a pixel, 372 x 88 makes 98208 bytes, far above 4096, so the save fails
        // partway through writing. The block confines the limit to the save.
        FileSizeLimit limit(4096);
        QVERIFY(limit.active());
        error = errorOf([] { saveBitmapFile(testPicture(372, 88), "../main.bmp"); });
    }
    QCOMPARE(error, QStringLiteral("Cannot create file ../main.bmp"));
    // The old picture must be intact byte for byte, and the next check shows that no half-written
    // file stays beside it.
    QCOMPARE(contentsOf(m_dir.filePath("main.bmp")), old);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList {"main.bmp"});
}

void TestPictureFile::saveWhereNoFolderCanBe()
{
    // A plain file stands where the folder would have to be, so nothing can be created below it,
    // whatever the user's rights.
    QVERIFY(writeFile("plain", "a file, not a folder"));
    QCOMPARE(errorOf([] { saveBitmapFile(testPicture(8, 8), "plain/main.bmp"); }),
        QStringLiteral("Cannot create file plain/main.bmp"));
}

QTEST_GUILESS_MAIN(TestPictureFile)
#include "tst_picturefile.moc"
