// SPDX-License-Identifier: GPL-3.0-or-later
#include "timage.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>

namespace {
// Draws a picture box inside a coloured parent and reads single pixels back, then sends it mouse
// and key events and counts what it emits and what it lets through to its parent. The pixel tests
// build their picture with the fixture, put it into a scene in the format under test, and compare
// colours that tell picture, key and background apart. Qt Test runs a test's data function first,
// then the test once for each row. Two tests call the free image functions directly, without a
// widget.
const QRgb Key = qRgb(0, 0, 255);
const QRgb Ink = qRgb(0, 200, 0);
const QRgb Behind = qRgb(200, 0, 0);

/// 6 × 4: key colour in the bottom-left corner and in the left column, ink elsewhere; the top-left
/// pixel is a different shade of the key, which must stay.
QImage fixture()
{
    // RGB32 pixels read back with full alpha, as qRgb() builds them, so the comparisons can be
    // exact.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Ink);
    for (int y = 0; y < 4; ++y)
        image.setPixel(0, y, Key);
    // Has to follow the loop, which would paint over it. One step of blue away from the key, it
    // shows up any matching that is not exact.
    image.setPixel(0, 0, qRgb(0, 0, 254));
    return image;
}

/// A red parent holding one picture box, so that what shows through can be seen.
struct Scene
{
    QWidget parent;
    // Owned by the parent, which deletes it along with the scene.
    TImage *image;

    explicit Scene(QSize boxSize, QImage::Format format = QImage::Format_RGB32)
    {
        parent.resize(20, 20);
        parent.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(Behind));
        parent.setPalette(palette);
        image = new TImage(&parent);
        image->setGeometry(QRect(QPoint(2, 2), boxSize));
        // The fixture has only three colours, so a palette of 256 holds them exactly and the tests
        // can expect the same colours in each format.
        image->setPicture(fixture().convertToFormat(format));
    }
    // Takes box coordinates: adding 2 undoes the box's offset in the parent, so shown(5, 3) reads
    // parent pixel (7, 5). grab() renders the parent with its children, without the window being
    // shown.
    QRgb shown(int x, int y) { return parent.grab().toImage().pixel(2 + x, 2 + y); }
};

/// The formats a picture may come in: a bitmap of up to 8 bits decodes to a palette, deeper
/// ones to 32 bits.
void pictureFormats()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("32-bit") << QImage::Format_RGB32;
    QTest::newRow("palette") << QImage::Format_Indexed8;
    QTest::newRow("24-bit") << QImage::Format_RGB888;
    QTest::newRow("32-bit with alpha") << QImage::Format_ARGB32;
}

// Qt passes a context menu event on to the parent widget only while the child leaves it ignored,
// so the count tells whether the box let the event through.
class ContextMenuCounter : public QWidget
{
public:
    int menus = 0;

protected:
    void contextMenuEvent(QContextMenuEvent *) override { ++menus; }
};
} // namespace

class TestTImage : public QObject
{
    Q_OBJECT

private slots:
    void drawnTopLeftUnscaledAndClipped_data();
    void drawnTopLeftUnscaledAndClipped();
    void transparencyTakesTheBottomLeftColour_data();
    void transparencyTakesTheBottomLeftColour();
    void keyedOutImage();
    void paintableImageCopiesOnlyWhatItConverts();
    void leftClickAnywhereInTheBox_data();
    void leftClickAnywhereInTheBox();
    void rightClickReachesTheWindow();
    void keysPressAFocusedButton_data();
    void keysPressAFocusedButton();
    void screenReaderLearnsTheShortcut();
    void pictureFileReadsAResource();
};

void TestTImage::drawnTopLeftUnscaledAndClipped_data()
{
    pictureFormats();
}

void TestTImage::drawnTopLeftUnscaledAndClipped()
{
    QFETCH(QImage::Format, format);
    Scene scene(QSize(8, 3), format); // wider than the picture, lower than it
    QCOMPARE(scene.shown(1, 0), Ink);
    QCOMPARE(scene.shown(5, 2), Ink);
    // Column 6 lies inside the box, which is 8 wide, but past the picture's columns 0 to 5. A
    // stretched picture would show ink here.
    QCOMPARE(scene.shown(6, 1), Behind); // beyond the picture: not stretched
    // The picture has ink at (5, 3), but the box is 3 high and ends at row 2.
    QCOMPARE(scene.shown(5, 3), Behind); // beyond the box: cut off
}

void TestTImage::transparencyTakesTheBottomLeftColour_data()
{
    pictureFormats();
}

void TestTImage::transparencyTakesTheBottomLeftColour()
{
    QFETCH(QImage::Format, format);
    Scene scene(QSize(6, 4), format);
    QCOMPARE(scene.shown(0, 3), Key); // opaque by default
    // Set after the box has been drawn once, so the switch must also work on a picture already
    // loaded.
    scene.image->setTransparent(true);
    QCOMPARE(scene.shown(0, 3), Behind);
    QCOMPARE(scene.shown(0, 1), Behind);
    QCOMPARE(scene.shown(0, 0), qRgb(0, 0, 254));
    QCOMPARE(scene.shown(3, 2), Ink);

    // A new picture brings its own key colour.
    QImage other = fixture();
    // The bottom-left pixel is now ink, so ink becomes the key: the old key colour is drawn at (0,
    // 1) and the parent shows through at (3, 2). Transparency stays on across the change of
    // picture.
    other.setPixel(0, 3, Ink);
    scene.image->setPicture(other);
    QCOMPARE(scene.shown(0, 1), Key);
    QCOMPARE(scene.shown(3, 2), Behind);
}

void TestTImage::keyedOutImage()
{
    // The leading colons are needed: inside this class the plain name finds the test method, which
    // hides the free function.
    const QImage keyed = ::keyedOutImage(fixture());
    QCOMPARE(keyed.size(), QSize(6, 4));
    // Only alpha is compared, which leaves open what colour a keyed-out pixel keeps.
    QCOMPARE(qAlpha(keyed.pixel(0, 2)), 0);
    // qRgb() sets alpha to 255, so this also checks that the pixel stayed opaque.
    QCOMPARE(keyed.pixel(0, 0), qRgb(0, 0, 254));
    QCOMPARE(keyed.pixel(4, 1), Ink);
    QVERIFY(::keyedOutImage(QImage()).isNull());
}

void TestTImage::paintableImageCopiesOnlyWhatItConverts()
{
    // A picture the window can copy as it is is painted from its own pixels, not a second copy.
    const QImage opaque = fixture();
    // Equal addresses mean a shared buffer. constBits() must be used, as bits() would detach a
    // shared image and give it a copy of its own.
    QCOMPARE(paintableImage(opaque).constBits(), opaque.constBits());
    const QImage premultiplied = fixture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(paintableImage(premultiplied).constBits(), premultiplied.constBits());

    const QImage palette = fixture().convertToFormat(QImage::Format_Indexed8);
    QCOMPARE(paintableImage(palette).format(), QImage::Format_RGB32);
    QCOMPARE(paintableImage(palette).pixel(3, 2), Ink);
    const QImage alpha = fixture().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(paintableImage(alpha).format(), QImage::Format_ARGB32_Premultiplied);
    QVERIFY(paintableImage(QImage()).isNull());
}

void TestTImage::leftClickAnywhereInTheBox_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::newRow("on ink") << QPoint(3, 2);
    // This pixel is keyed out when drawn, yet the click must still count: transparency concerns
    // the painting, not the mouse.
    QTest::newRow("on a transparent pixel") << QPoint(0, 3);
    // Inside the 12 × 12 box but outside the 6 × 4 picture.
    QTest::newRow("in the box beyond the picture") << QPoint(9, 9);
}

void TestTImage::leftClickAnywhereInTheBox()
{
    QFETCH(QPoint, at);
    Scene scene(QSize(12, 12));
    scene.image->setTransparent(true);
    QSignalSpy clicked(scene.image, &TImage::clicked);
    QTest::mouseClick(scene.image, Qt::LeftButton, {}, at);
    QCOMPARE(clicked.count(), 1);
    QTest::mouseClick(scene.image, Qt::RightButton, {}, at);
    QTest::mouseClick(scene.image, Qt::MiddleButton, {}, at);
    // The spy adds up over the whole test, so a count still at 1 means the right and middle
    // buttons added nothing.
    QCOMPARE(clicked.count(), 1);
}

void TestTImage::rightClickReachesTheWindow()
{
    ContextMenuCounter window;
    window.resize(40, 40);
    auto *image = new TImage(&window);
    image->setGeometry(5, 5, 20, 20);
    image->setPicture(fixture());
    image->setTransparent(true);
    // The window handle used below exists only once the native window has been created.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Sent to the native window, not to the box, because Qt derives the context menu event from a
    // right click on that path. (8, 8) falls in the box, at its pixel (3, 3).
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, QPoint(8, 8));
    // Keeps the event loop running until the count matches or time runs out, as the event may
    // arrive later.
    QTRY_COMPARE(window.menus, 1);
}

void TestTImage::pictureFileReadsAResource()
{
    TImage image;
    image.setPictureFile(QStringLiteral(":/qt-project.org/qmessagebox/images/qtlogo-64.png"));
    QCOMPARE(
        image.pictureFile(), QStringLiteral(":/qt-project.org/qmessagebox/images/qtlogo-64.png"));
    QVERIFY(!image.picture().isNull());
    // A failed load must clear the earlier picture, not leave it in place.
    image.setPictureFile(QStringLiteral(":/no/such/picture.bmp"));
    QVERIFY(image.picture().isNull());
}

void TestTImage::keysPressAFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("reachingTheWindow");
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << false << 1 << 0;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << false << 1 << 0;
    // The keypad's Enter carries a modifier of its own, which must not block the click as Ctrl
    // does below.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << 1
                                  << 0;
    // A repeat is swallowed: it neither clicks again nor goes on to the window.
    QTest::newRow("Space held down") << int(Qt::Key_Space) << 0 << true << 0 << 0;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << 0
                                 << 1;
    QTest::newRow("a window's own key") << int(Qt::Key_X) << 0 << false << 0 << 1;
}

void TestTImage::keysPressAFocusedButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(int, clicks);
    QFETCH(int, reachingTheWindow);
    class KeyCounter : public QWidget
    {
    public:
        int keys = 0;

    protected:
        void keyPressEvent(QKeyEvent *) override { ++keys; }
    } window;
    auto *image = new TImage(&window);
    image->setFocusPolicy(Qt::TabFocus);
    QSignalSpy clicked(image, &TImage::clicked);
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(), autoRepeat);
    // Delivered straight to the box, so it needs no real focus and no visible window. Qt then
    // offers the event to the parent if the box ignores it, which is what the window counts.
    QApplication::sendEvent(image, &press);
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(window.keys, reachingTheWindow);
}

void TestTImage::screenReaderLearnsTheShortcut()
{
    TImage button;
    button.setToolTip(QStringLiteral("Play"));
    // Qt keeps this interface and owns it, so it is not deleted here.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&button);
    QAccessibleActionInterface *actions = accessible->actionInterface();
    const QString press = QAccessibleActionInterface::pressAction();
    QCOMPARE(actions->keyBindingsForAction(press), QStringList());
    button.setShortcut(QKeySequence(Qt::Key_X));
    // The interface fetched before the shortcut was set is asked again, so the answer must follow
    // the button's present state.
    QCOMPARE(actions->keyBindingsForAction(press), QStringList {QStringLiteral("X")});
    QCOMPARE(
        actions->keyBindingsForAction(QAccessibleActionInterface::setFocusAction()), QStringList());
    // Focusable only when given a focus policy: the background and the panel are never stops.
    QVERIFY(!accessible->state().focusable);
    button.setFocusPolicy(Qt::TabFocus);
    QVERIFY(accessible->state().focusable);
}

QTEST_MAIN(TestTImage)
#include "tst_timage.moc"
