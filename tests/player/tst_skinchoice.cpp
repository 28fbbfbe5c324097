// SPDX-License-Identifier: GPL-3.0-or-later
#include "picturefile.h"
#include "skinfixtures.h"
#include "timage.h"
#include "unit1.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {

// Drives the player's skin choice through its form and file dialog, then checks what is drawn,
// what main.bmp holds and where it was saved. Before each test, init builds a temporary program
// folder, makes it the working directory and opens the form there; cleanup drops the form and puts
// the old directory back. The tests lay a bitmap in place, hand chooseSkin an action for the
// dialog and compare the error text it returns, empty when there was none. A completed choice
// moves the process-wide working directory, so each test needs its own folder and form.
const QRgb silver = qRgb(192, 192, 192);

// Points of the client area that no button, panel or text covers, from corner to corner.
const QList<QPoint> backgroundPoints {{0, 0}, {2, 45}, {150, 45}, {199, 49}, {199, 50}, {200, 49},
    {250, 10}, {350, 45}, {371, 87}, {5, 87}};

} // namespace

class TestSkinChoice : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void skinShowsTopLeftUnscaled_data();
    void skinShowsTopLeftUnscaled();
    void cancelChangesNothing();
    void invalidSkinChangesNothing();
    void secondChoiceSavesToSamePlace();
    void failedSaveKeepsOldFile();
    void choiceBelowRootSavesInRoot_data();
    void choiceBelowRootSavesInRoot();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString chooseSkin(const std::function<void(QFileDialog *)> &act);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TForm1> m_form;
    QImage m_oldSkin;
    QString m_oldCurrent;
    // Paths in the root folder for cleanup to remove, as they lie outside m_dir. Some of them may
    // never have been created.
    QStringList m_rootLeftovers;
};

void TestSkinChoice::init()
{
    // A program folder with its main.bmp and a skins folder below it, the player started there.
    m_oldCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir("skins"));
    m_oldSkin = testPicture(372, 88).mirrored(true, false);
    saveBitmapFile(m_oldSkin, path("main.bmp"));
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The form comes last: it loads main.bmp from the working directory, so both must be in place
    // by now.
    m_form = std::make_unique<TForm1>(QStringLiteral(NO_DRIVE));
    QCOMPARE(m_form->Image4->picture(), m_oldSkin);
}

void TestSkinChoice::cleanup()
{
    m_form.reset();
    // The next init records the current directory again and deletes this temporary folder when it
    // replaces m_dir, so the process must not stay in there.
    QDir::setCurrent(m_oldCurrent);
    for (const QString &leftover : std::as_const(m_rootLeftovers)) {
        const QFileInfo info(leftover);
        // A folder is listed before the skin inside it and takes that file along, so the file's
        // own entry then finds nothing and is skipped.
        if (info.isDir())
            QVERIFY(QDir(leftover).removeRecursively());
        else if (info.exists())
            QVERIFY(QFile::remove(leftover));
    }
    m_rootLeftovers.clear();
}

// Runs Skins1Click under withFileDialog while `act` works the dialog, and returns the error text
// caught on the way. If no dialog came, the text is one that no test expects, so the caller's
// comparison fails. QVERIFY cannot be used here, as it returns without a value.
QString TestSkinChoice::chooseSkin(const std::function<void(QFileDialog *)> &act)
{
    QString error;
    const bool seen = withFileDialog([&] { error = errorOf([&] { m_form->Skins1Click(); }); }, act);
    return seen ? error : QStringLiteral("no dialog");
}

void TestSkinChoice::skinShowsTopLeftUnscaled_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("372 x 88 covers all") << QSize(372, 88);
    QTest::newRow("200 x 50 leaves silver") << QSize(200, 50);
    QTest::newRow("500 x 200 is cut off") << QSize(500, 200);
}

void TestSkinChoice::skinShowsTopLeftUnscaled()
{
    QFETCH(QSize, size);
    const QImage skin = testPicture(size.width(), size.height());
    saveBitmapFile(skin, path("skins/chosen.bmp"));

    QCOMPARE(chooseSkin(choose(path("skins/chosen.bmp"))), QString());

    const QImage shown = m_form->grab().toImage();
    QCOMPARE(shown.size(), QSize(372, 88));
    for (const QPoint &p : backgroundPoints) {
        // A 200 x 50 skin covers x 0 to 199 and y 0 to 49: the point 199,49 must show the skin,
        // while 200,49 and 199,50 must stay silver.
        const QRgb expected = skin.rect().contains(p) ? skin.pixel(p) : silver;
        QVERIFY2(shown.pixel(p) == expected,
            qPrintable(QStringLiteral("at %1,%2").arg(p.x()).arg(p.y())));
    }
    // What the next start loads is the picture shown, whole.
    QCOMPARE(loadPictureFile(path("main.bmp")).convertToFormat(QImage::Format_RGB32), skin);
}

void TestSkinChoice::cancelChangesNothing()
{
    QVERIFY(writeFile(path("skins/blue.bmp"), contentsOf(BMPSUITE_DIR "/g/rgb24.bmp")));
    const QByteArray oldFile = contentsOf(path("main.bmp"));
    QCOMPARE(chooseSkin(cancel), QString());
    QCOMPARE(m_form->Image4->picture(), m_oldSkin);
    QCOMPARE(contentsOf(path("main.bmp")), oldFile);
    // A completed choice would have moved to the skin's folder.
    QCOMPARE(QDir::currentPath(), m_dir->path());
}

void TestSkinChoice::invalidSkinChangesNothing()
{
    QVERIFY(QFile::copy(BMPSUITE_DIR "/b/shortfile.bmp", path("skins/short.bmp")));
    const QByteArray oldFile = contentsOf(path("main.bmp"));
    QCOMPARE(
        chooseSkin(choose(path("skins/short.bmp"))), QStringLiteral("Bitmap image is not valid"));
    QCOMPARE(m_form->Image4->picture(), m_oldSkin);
    QCOMPARE(contentsOf(path("main.bmp")), oldFile);
    // No main.bmp may turn up beside the rejected skin either.
    QCOMPARE(QDir(path("skins")).entryList(QDir::Files), QStringList {"short.bmp"});
}

// The skin is saved as ../main.bmp, seen from the chosen skin's folder. Both skins lie in skins/,
// so both saves must reach the program folder, although the second starts with skins/ as the
// working directory.
void TestSkinChoice::secondChoiceSavesToSamePlace()
{
    const QImage first = testPicture(372, 88);
    const QImage second = testPicture(300, 60);
    saveBitmapFile(first, path("skins/first.bmp"));
    saveBitmapFile(second, path("skins/second.bmp"));

    QCOMPARE(chooseSkin(choose(path("skins/first.bmp"))), QString());
    QCOMPARE(QDir::currentPath(), path("skins"));
    // The dialog now opens in skins/; a bare typed name is found there.
    QCOMPARE(chooseSkin(type("second")), QString());

    // QImage treats pictures of different formats as unequal, hence the conversion before
    // comparing.
    QCOMPARE(m_form->Image4->picture().convertToFormat(QImage::Format_RGB32), second);
    QCOMPARE(loadPictureFile(path("main.bmp")).convertToFormat(QImage::Format_RGB32), second);
    QVERIFY(!QFile::exists(path("skins/main.bmp")));
}

void TestSkinChoice::failedSaveKeepsOldFile()
{
    const QImage skin = testPicture(372, 88);
    saveBitmapFile(skin, path("skins/chosen.bmp"));
    const QByteArray oldFile = contentsOf(path("main.bmp"));

    QString error;
    {
        // Even at one byte a pixel, 372 x 88 pixels take 32736 bytes, far more than the limit. The
        // block ends the limit's lifetime before the checks below.
        FileSizeLimit limit(4096); // the disk fills up half-way through the save
        QVERIFY(limit.active());
        error = chooseSkin(choose(path("skins/chosen.bmp")));
    }
    QCOMPARE(error, QStringLiteral("Cannot create file ../main.bmp"));
    // The chosen skin is shown even though it could not be saved; only the file keeps the old one.
    QCOMPARE(m_form->Image4->picture().convertToFormat(QImage::Format_RGB32), skin);
    QCOMPARE(contentsOf(path("main.bmp")), oldFile);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList {"main.bmp"});
}

void TestSkinChoice::choiceBelowRootSavesInRoot_data()
{
    QTest::addColumn<bool>("inRoot");
    QTest::newRow("from a folder below the root") << false;
    QTest::newRow("from the root itself") << true;
}

// For a skin in a folder directly below the root, the parent is the root. For a skin in the root
// itself, ".." leads back to the root. Both rows must therefore save to the same main.bmp there.
void TestSkinChoice::choiceBelowRootSavesInRoot()
{
    QFETCH(bool, inRoot);
    const QFileInfo root(QDir::rootPath());
    if (!root.isWritable())
        QSKIP("the root folder is not writable here");
    const QString saved = QDir::root().filePath("main.bmp");
    if (QFile::exists(saved))
        QSKIP("the root already holds a main.bmp, which is not ours to replace");

    const QString unique
        = QStringLiteral("spindeck-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QString skinFile = QDir::root().filePath(unique + ".bmp");
    if (!inRoot) {
        QVERIFY(QDir::root().mkdir(unique));
        m_rootLeftovers << QDir::root().filePath(unique);
        skinFile = QDir::root().filePath(unique + "/skin.bmp");
    }
    // Noted before anything is written, so that cleanup also runs over these paths when a later
    // check fails. Listing `saved` is allowed because the test has already skipped if that file
    // existed.
    m_rootLeftovers << skinFile << saved;
    const QByteArray oldFile = contentsOf(path("main.bmp"));
    const QImage skin = testPicture(200, 50);
    saveBitmapFile(skin, skinFile);

    QCOMPARE(chooseSkin(choose(skinFile)), QString());
    QCOMPARE(loadPictureFile(saved).convertToFormat(QImage::Format_RGB32), skin);
    // The program folder is not the parent of this skin's folder, so its main.bmp stays as it was.
    QCOMPARE(contentsOf(path("main.bmp")), oldFile);
}

QTEST_MAIN(TestSkinChoice)
#include "tst_skinchoice.moc"
