// SPDX-License-Identifier: GPL-3.0-or-later
#include "accurateripresult.h"
#include "application.h"
#include "contrast.h"
#include "error.h"
#include "errorboxcatcher.h"
#include "errorreport.h"
#include "testservices.h"
#include "texecutor.h"
#include "tmediaplayer.h"
#include "tmsf.h"
#include "topendialog.h"
#include "unit1.h"
#include "unit2.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

namespace {
// QStringLiteral takes a string literal only, so TONES_CUE and NO_DRIVE have to expand to quoted
// text. The tests open the first as a disc of 4 tracks and the second as a drive without a disc.
const QString Tones = QStringLiteral(TONES_CUE);
const QString NoDrive = QStringLiteral(NO_DRIVE);

// One flat colour is enough, because the tests tell skins apart by their size and not by their
// pixels.
QImage skin(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(10, 90, 160));
    return image;
}

// QVERIFY and QCOMPARE return from the function they stand in. A failure here marks the running
// test as failed but ends only this helper, and the caller goes on to its next line. The file is
// closed, and so flushed, when the local QFile goes out of scope.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

/// Waits for a popup menu to open, records its name, and picks the item of the given text (or
/// closes the menu when there is none), as a person would.
class MenuPicker : public QObject
{
public:
    // The picker has to exist before the click that opens the menu. Its timer looks for a popup
    // every 5 ms, and timers keep firing even while a popup runs an event loop of its own.
    explicit MenuPicker(QString item)
        : m_item(std::move(item))
    {
        connect(&m_timer, &QTimer::timeout, this, &MenuPicker::poll);
        m_timer.start(5);
    }

    // Holds one entry for each poll that found a visible menu, in order of time. A test that
    // expects a single entry thereby also checks that the menu did not stay open or come back.
    QStringList menus;

private:
    // Acts on the active popup only when it is a QMenu and already visible. In every other case it
    // returns and leaves the work to the next tick.
    void poll()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        // Recorded before the click, because the click may run the item's handler before it
        // returns.
        menus << menu->objectName();
        for (QAction *action : menu->actions()) {
            if (action->text() == m_item) {
                // actionGeometry() is in the menu's own coordinates, which is what mouseClick()
                // expects for a widget. Going through the mouse exercises the same path as a real
                // pick, which trigger() would bypass.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        menu->close();
    }

    QString m_item;
    QTimer m_timer;
};

// Looks among the form's direct children by object name, and gives null when there is no TImage of
// that name. Callers that use the result unchecked rely on the names in their tables being right.
TImage *image(TForm1 &form, const QString &name)
{
    return form.findChild<TImage *>(name, Qt::FindDirectChildrenOnly);
}
} // namespace

// Each test builds its own TForm1 on a cue sheet or on the empty drive and reads the form's public
// members. QtTest runs init() and cleanup() around every data row too, so each row gets a new
// folder and a new main.bmp. Checks that must see the state straight after a call use QCOMPARE;
// checks that depend on Timer1 or the player moving on use the QTRY macros, which run the event
// loop while they wait.
class TestUnit1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window();
    void components_data();
    void components();
    void stackingOrder();
    void menu();
    void contextMenuOpens_data();
    void contextMenuOpens();
    void menuItemsRunTheirHandlers();
    void failingButtonIsReportedWhereBound_data();
    void failingButtonIsReportedWhereBound();
    void startUp_data();
    void startUp();
    void startUpWithoutSkin_data();
    void startUpWithoutSkin();
    void buttons_data();
    void buttons();
    void stopRewinds();
    void pauseTogglesTheDevice();
    void displayNamesTheDiscsTitles();
    void displayTellsAccurateRip();
    void closing_data();
    void closing();
    void aboutShowsTheInfoWindow();
    void look();
    void displayReadsOnAnyPalette_data();
    void displayReadsOnAnyPalette();

private:
    // Owns the folder of the running test. Resetting the pointer deletes the folder with
    // everything the test wrote into it.
    std::unique_ptr<QTemporaryDir> m_folder;
    // The working folder to return to, taken before init() changes it.
    QString m_startFolder;
};

void TestUnit1::init()
{
    // Every test starts in a folder of its own holding a valid main.bmp.
    m_startFolder = QDir::currentPath();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir::setCurrent(m_folder->path()));
    // The skin has exactly the size of the window, 372 by 88, and components() expects that size
    // back from Image4.
    QVERIFY(skin(QSize(372, 88)).save(QStringLiteral("main.bmp"), "BMP"));
    // Checked after the change of folder, so a cue sheet path that works only from the starting
    // folder fails here and not as a puzzling empty drive later.
    QVERIFY(QFile::exists(Tones));
}

void TestUnit1::cleanup()
{
    // The folder is left before it is deleted, since some systems refuse to remove the current
    // folder of a process.
    QVERIFY(QDir::setCurrent(m_startFolder));
    m_folder.reset();
}

// Checks what the constructor alone sets up; the form is never shown here.
void TestUnit1::window()
{
    TForm1 form(Tones);
    QCOMPARE(form.windowTitle(), QStringLiteral("Velmora cd-player"));
    QCOMPARE(form.size(), QSize(372, 88));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(form.minimumSize(), QSize(372, 88));
    QCOMPARE(form.maximumSize(), QSize(372, 88));
    QCOMPARE(form.pos(), QPoint(219, 179));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(0xc0, 0xc0, 0xc0));
    QCOMPARE(form.font().families().value(0), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pointSize(), 8);
    // The named family need not be installed, so this asks only that the font actually chosen has
    // a usable size.
    QVERIFY(QFontInfo(form.font()).pixelSize() > 0);
    const QList<QSize> iconSizes = form.windowIcon().availableSizes();
    QVERIFY(iconSizes.contains(QSize(32, 32)));
    QVERIFY(iconSizes.contains(QSize(16, 16)));
    QVERIFY(iconSizes.contains(QSize(128, 128))); // sharp on a screen scaled 2x and 4x

    QCOMPARE(form.Playing, 0);
    QCOMPARE(form.CurrentTrack, 0);
    QCOMPARE(form.Label1->pos(), QPoint(24, 24));
    QVERIFY(!form.Label1->autoFillBackground());
    // The label is as large as its text needs. buttons() checks the same after the text has
    // changed.
    QCOMPARE(form.Label1->size(), form.Label1->sizeHint());
    QCOMPARE(form.Timer1->interval(), 10);
    QCOMPARE(form.Timer1->timerType(), Qt::PreciseTimer);
    QVERIFY(form.Timer1->isActive());
    QVERIFY(form.MediaPlayer1->isOpen());
    QVERIFY(form.MediaPlayer1->shareable());
    QVERIFY(!form.MediaPlayer1->visible());
    QCOMPARE(form.MediaPlayer1->timeFormat(), TMediaPlayer::tfTMSF);
    QCOMPARE(form.OpenDialog1->property("Filter").toString(), QStringLiteral("Skins|*.bmp"));
    QCOMPARE(form.OpenDialog1->property("DefaultExt").toString(), QStringLiteral("bmp"));
    QCOMPARE(form.Executor1->parent(), &form);
}

// The box and the picture are separate columns because they differ: Image1 is a box of 33 by 23
// holding a picture of 32 by 22. A box must keep its own size whatever picture is loaded into it.
void TestUnit1::components_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QSize>("pictureSize");
    QTest::newRow("Image4") << "Image4" << QRect(0, 0, 372, 88) << "" << false << QSize(372, 88);
    QTest::newRow("Image10") << "Image10" << QRect(16, 18, 311, 23) << "" << false
                             << QSize(306, 19);
    QTest::newRow("Image1") << "Image1" << QRect(8, 64, 33, 23) << "Previous" << true
                            << QSize(32, 22);
    QTest::newRow("Image6") << "Image6" << QRect(40, 64, 27, 25) << "Play" << true << QSize(27, 22);
    QTest::newRow("Image5") << "Image5" << QRect(64, 64, 25, 23) << "Pause" << true
                            << QSize(26, 23);
    QTest::newRow("Image7") << "Image7" << QRect(88, 64, 29, 23) << "Stop" << true << QSize(28, 23);
    QTest::newRow("Image3") << "Image3" << QRect(112, 64, 33, 23) << "Forward" << true
                            << QSize(31, 23);
    QTest::newRow("Image2") << "Image2" << QRect(160, 64, 25, 23) << "Eject" << true
                            << QSize(22, 25);
    QTest::newRow("Image8") << "Image8" << QRect(336, 8, 30, 19) << "Power" << true
                            << QSize(32, 21);
    QTest::newRow("Image9") << "Image9" << QRect(344, 64, 25, 25) << "Volume Control" << true
                            << QSize(20, 20);
}

void TestUnit1::components()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, hint);
    QFETCH(bool, transparent);
    QFETCH(QSize, pictureSize);
    TForm1 form(Tones);
    TImage *picture = image(form, name);
    // Stops the row here when the name is unknown, before the pointer is used.
    QVERIFY(picture);
    QCOMPARE(picture->geometry(), geometry);
    QCOMPARE(picture->toolTip(), hint);
    QCOMPARE(picture->transparent(), transparent);
    QCOMPARE(picture->picture().size(), pictureSize); // main.bmp for Image4, artwork otherwise
}

// Qt keeps child widgets in stacking order, the lowest first, so the order of children() shows
// what covers what. Image4 has to come first, or it would hide the controls, and Label1 has to
// come after Image10, whose area it lies in.
void TestUnit1::stackingOrder()
{
    TForm1 form(Tones);
    QStringList order;
    for (QObject *child : form.children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // The cast drops children that are not widgets, such as the timer, and isWindow() drops
        // popups and dialogs, which do not take part in the stacking inside the form.
        if (widget && !widget->isWindow())
            order << widget->objectName();
    }
    QCOMPARE(order,
        QStringList({"Image4", "Image10", "Image1", "Image6", "Image5", "Image7", "Image3",
            "Image2", "Image8", "Label1", "Image9"}));
}

void TestUnit1::menu()
{
    TForm1 form(Tones);
    QStringList items;
    for (QAction *action : form.PopupMenu1->actions()) {
        // Builds entries of the form name=text, with a dash for a separator, so one list
        // comparison covers order, names and captions together.
        items << action->objectName() + '=' + (action->isSeparator() ? "-" : action->text());
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(items,
        QStringList({"VolumeControl1=Volume Control", "Skins1=Skins", "N1=-", "test11=About",
            "Exit1=Close"}));
    // With the default policy Qt hands the request to the widget's contextMenuEvent(), which is
    // the path contextMenuOpens() takes.
    QCOMPARE(form.contextMenuPolicy(), Qt::DefaultContextMenu);
}

// The points are in window coordinates. 50,70 falls inside the box of Image6, which starts at
// 40,64 and is 27 by 25, and 26,27 lies just inside Label1 at 24,24. A negative x is no position
// but selects the keyboard branch.
void TestUnit1::contextMenuOpens_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::newRow("over the background") << QPoint(250, 50);
    QTest::newRow("over a picture button") << QPoint(50, 70);
    QTest::newRow("over the status text") << QPoint(26, 27);
    QTest::newRow("by the menu key") << QPoint(-1, -1);
}

void TestUnit1::contextMenuOpens()
{
    QFETCH(QPoint, at);
    TForm1 form(Tones);
    form.show();
    // The clicks go to the native window, so it must exist and be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    MenuPicker picker(QString {});
    if (at.x() < 0) {
        // The platform turns the menu key into a keyboard context-menu event (the offscreen
        // platform has no keyboard of its own to do so).
        QContextMenuEvent event(
            QContextMenuEvent::Keyboard, QPoint(10, 10), form.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&form, &event);
    } else
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, at);
    // The menu has to open once, and on every route it has to be the same one. A click on a child
    // widget must therefore reach the form's menu too.
    QTRY_COMPARE(picker.menus, QStringList {"PopupMenu1"});
    QTRY_VERIFY(!form.PopupMenu1->isVisible());
}

// Uses two handlers on one item. The form's own handler shows the info window, and a second one,
// connected here, throws. Both must have their effect on each pick.
void TestUnit1::menuItemsRunTheirHandlers()
{
    ErrorBoxCatcher catcher;
    TForm1 form(Tones);
    TForm2 info;
    // The About handler finds the info window through this global, so it is set before the first
    // pick and cleared again before the local window goes away.
    Form2 = &info;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy closed(&form, &TForm1::formClosed);
    // A failing handler of a menu item is reported, and the menu goes on working.
    connect(form.test11, &QAction::triggered, this,
        reportingErrors([] { throw Error(QStringLiteral("Cannot open file x.bmp")); }));
    // Picking the same item twice shows that the error of the first round does not stop the
    // second; two rounds give two boxes.
    for (const QString &item : {QStringLiteral("About"), QStringLiteral("About")}) {
        // A new picker for each round starts with an empty list, so a size of 1 means that this
        // round's menu opened.
        MenuPicker picker(item);
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, QPoint(250, 50));
        QTRY_COMPARE(picker.menus.size(), 1);
    }
    QVERIFY(info.isVisible());
    QCOMPARE(catcher.boxes.size(), 2);
    // The box shows the thrown text with a full stop added: "Cannot open file x.bmp" becomes
    // "Cannot open file x.bmp."
    QCOMPARE(catcher.boxes.at(1).text, QStringLiteral("Cannot open file x.bmp."));

    MenuPicker picker(QStringLiteral("Close"));
    QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, QPoint(250, 50));
    // Waits because the picker clicks from a timer, some time after the right click has returned.
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!form.isVisible());
    Form2 = nullptr;
}

void TestUnit1::failingButtonIsReportedWhereBound_data()
{
    QTest::addColumn<QString>("button");
    for (const char *button : {"Image1", "Image6", "Image5", "Image7", "Image3"})
        QTest::newRow(button) << QString::fromLatin1(button);
}

// Closing the player makes the handler of every listed button fail. The test then expects exactly
// one box per click, with the error turned into a message where the signal is bound to the
// handler.
void TestUnit1::failingButtonIsReportedWhereBound()
{
    QFETCH(QString, button);
    ErrorBoxCatcher catcher;
    TForm1 form(Tones);
    form.Timer1->stop(); // the display would report the closed device too
    form.MediaPlayer1->close();
    // Open again for the window's end, which stops the disc.
    const auto reopen = qScopeGuard([&] { form.MediaPlayer1->open(); });
    // Emitted from here, outside any event dispatch: an error that got past the handler's binding
    // would fail this test rather than open the box.
    emit image(form, button)->clicked();
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().text, QStringLiteral("No MCI device open."));
}

// The two texts differ for a full drive, "4 Tracks" from the constructor and "Tracks: 4" from the
// timer, so the row tells which of them wrote the label. For the empty drive both are the same.
void TestUnit1::startUp_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QString>("tickText");
    QTest::newRow("disc of 4 tracks") << Tones << "4 Tracks"
                                      << "Tracks: 4";
    QTest::newRow("empty drive") << NoDrive << "Please Insert CD"
                                 << "Please Insert CD";
}

void TestUnit1::startUp()
{
    QFETCH(QString, drive);
    QFETCH(QString, firstText);
    QFETCH(QString, tickText);
    // Replaces the skin from init() with one of another size. A picture of 200 by 50 can then only
    // have come from the file.
    QVERIFY(skin(QSize(200, 50)).save(QStringLiteral("main.bmp"), "BMP"));
    ErrorBoxCatcher catcher;
    TForm1 form(drive);
    // Read before the test runs the event loop, while the label still holds the text of start-up.
    QCOMPARE(form.Label1->text(), firstText);
    QCOMPARE(form.Image4->picture().size(), QSize(200, 50));
    QCOMPARE(form.Playing, 0);
    QCOMPARE(form.CurrentTrack, 0);
    // From here on the event loop runs, and the first tick replaces the start-up text.
    QTRY_COMPARE(form.Label1->text(), tickText);
    QVERIFY(catcher.boxes.isEmpty());
}

void TestUnit1::startUpWithoutSkin_data()
{
    QTest::addColumn<QByteArray>("mainBmp"); // empty: no file
    QTest::addColumn<QString>("error");
    QTest::newRow("no main.bmp") << QByteArray() << "Cannot open file main.bmp.";
    QTest::newRow("main.bmp not a bitmap")
        << QByteArray("this is not a picture") << "Bitmap image is not valid.";
}

void TestUnit1::startUpWithoutSkin()
{
    QFETCH(QByteArray, mainBmp);
    QFETCH(QString, error);
    // init() has put a valid skin there, so it has to go before the form is built.
    QVERIFY(QFile::remove(QStringLiteral("main.bmp")));
    if (!mainBmp.isEmpty())
        writeFile(QStringLiteral("main.bmp"), mainBmp);
    ErrorBoxCatcher catcher;
    TForm1 form(Tones);
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().text, error);
    // The built-in background stays. (The timer already ticks while the box is open, so the
    // status text cannot show whether the rest of start-up was skipped.)
    QCOMPARE(form.Image4->picture().size(), QSize(383, 114));
    QTRY_COMPARE(form.Label1->text(), QStringLiteral("Tracks: 4"));
    // Looked at again after the timer has run, to show that ticks do not report the missing skin a
    // second time.
    QCOMPARE(catcher.boxes.size(), 1);
}

// Each row gives the clicks, the two counters they leave, the label straight after them, and the
// pattern for the label once the timer shows the device. The label and the device may disagree for
// a moment, which is why there are two text columns.
void TestUnit1::buttons_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("playing");
    QTest::addColumn<int>("currentTrack");
    QTest::addColumn<QString>("text"); // right after the clicks
    QTest::addColumn<QString>("tickText"); // pattern the timer settles on

    const QString disc = Tones;
    // The patterns allow one digit after the colon, so they match only during the first ten
    // seconds of a track. That is longer than the five seconds a QTRY macro waits by default.
    QTest::newRow("play") << disc << QStringList {"Image6"} << 1 << 1 << "Track: 1"
                          << "^Track: 1      Time: 0:\\d$";
    // A second Play leaves CurrentTrack at 1; it does not count up.
    QTest::newRow("play twice") << disc << QStringList {"Image6", "Image6"} << 1 << 1 << "Track: 1"
                                << "^Track: 1      Time: 0:\\d$";
    // One Forward from rest raises CurrentTrack from 0 to 1 and writes "Track: 1", while the
    // device goes on to track 2. The next tick shows the device, so the label changes to "Track:
    // 2".
    QTest::newRow("forward on a stopped disc")
        << disc << QStringList {"Image3"} << 1 << 1 << "Track: 1"
        << "^Track: 2      Time: 0:\\d$";
    // Six clicks on a disc of 4 tracks must end at 4, so neither the counter nor the device may
    // run past the last track.
    QTest::newRow("forward stops at the last track")
        << disc << QStringList(6, "Image3") << 1 << 4 << "Track: 4"
        << "^Track: 4      Time: 0:\\d$";
    QTest::newRow("pause changes no state")
        << disc << QStringList {"Image6", "Image5"} << 1 << 1 << "Track: 1"
        << "^Track: 1      Time: 0:\\d$";
    // Play gives 1, Forward gives 2, and Previous leaves CurrentTrack at 2. The device may be at
    // the start of track 2 or back in track 1, so the pattern takes either.
    QTest::newRow("previous changes no state")
        << disc << QStringList {"Image6", "Image3", "Image1"} << 1 << 2 << "Track: 2"
        << "^Track: [12]      Time: 0:\\d$";
    // Stop clears both counters and writes "Track: 0", which stays until a tick puts the track
    // count back.
    QTest::newRow("stop") << disc << QStringList {"Image6", "Image3", "Image7"} << 0 << 0
                          << "Track: 0"
                          << "^Tracks: 4$";
    // A disc image has no door: the disc plays on, shown by count or by time.
    QTest::newRow("eject") << disc << QStringList {"Image6", "Image2"} << 0 << 0 << "Track: 1"
                           << "^(Tracks: 4|Track: 1      Time: 0:\\d)$";

    // The counters follow the clicks and not the device: Play sets both to 1 although there is no
    // disc, and the tick then asks for one.
    QTest::newRow("play, empty drive") << NoDrive << QStringList {"Image6"} << 1 << 1 << "Track: 1"
                                       << "^Please Insert CD$";
    // Without tracks the upper limit is 0, so Forward sets Playing but cannot raise CurrentTrack.
    QTest::newRow("forward, empty drive")
        << NoDrive << QStringList {"Image3"} << 1 << 0 << "Track: 0"
        << "^Please Insert CD$";
    QTest::newRow("stop, empty drive")
        << NoDrive << QStringList {"Image6", "Image7"} << 0 << 0 << "Track: 0"
        << "^Please Insert CD$";
    // Eject clears the counters but does not touch the label, so "Track: 1" from Play is still
    // there until the next tick.
    QTest::newRow("eject, empty drive")
        << NoDrive << QStringList {"Image6", "Image2"} << 0 << 0 << "Track: 1"
        << "^Please Insert CD$";
}

void TestUnit1::buttons()
{
    QFETCH(QString, drive);
    QFETCH(QStringList, clicks);
    QFETCH(int, playing);
    QFETCH(int, currentTrack);
    QFETCH(QString, text);
    QFETCH(QString, tickText);
    ErrorBoxCatcher catcher;
    TForm1 form(drive);
    // Clicked on a transparent corner: the whole box is the button.
    for (const QString &name : clicks)
        QTest::mouseClick(image(form, name), Qt::LeftButton, {}, QPoint(0, 0));
    // These checks come before any wait, so they see what the click handlers left and not what a
    // tick wrote.
    QCOMPARE(form.Playing, playing);
    QCOMPARE(form.CurrentTrack, currentTrack);
    QCOMPARE(form.Label1->text(), text);
    QCOMPARE(form.Label1->size(), form.Label1->sizeHint());
    const QRegularExpression settled(tickText);
    // Polls until the pattern fits, and on failure prints the text the label ended with.
    QTRY_VERIFY2(settled.match(form.Label1->text()).hasMatch(), qPrintable(form.Label1->text()));
    QVERIFY(catcher.boxes.isEmpty());
}

void TestUnit1::stopRewinds()
{
    TForm1 form(Tones);
    form.Image6Click();
    form.Image3Click();
    // The device must have reached track 2 first; otherwise a position at track 1 would prove
    // nothing about rewinding.
    QTRY_COMPARE(tmsfTrack(form.MediaPlayer1->position()), 2);
    form.Image7Click();
    QCOMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpStopped);
    // The position packs track, minute, second and frame, so this value is the very start of track
    // 1.
    QCOMPARE(form.MediaPlayer1->position(), makeTmsf(1, 0, 0, 0));
}

void TestUnit1::displayNamesTheDiscsTitles()
{
    // titled.cue carries CD-Text in its sheet; tones.cue carries none.
    TForm1 form(QStringLiteral(TITLED_CUE));
    // At rest the tooltip has a line for the disc and one for the first track. While playing it
    // has the current track's line alone.
    QTRY_COMPARE(form.Label1->toolTip(),
        QStringLiteral("Morning Tones - The Sine Waves\n1. Dawn - The Sine Waves"));
    form.Image6Click();
    QTRY_COMPARE(form.Label1->toolTip(), QStringLiteral("1. Dawn - The Sine Waves"));
    form.Image3Click();
    QTRY_COMPARE(form.Label1->toolTip(), QStringLiteral("2. Café - Guest"));
    form.Image7Click();

    TForm1 plain(Tones);
    plain.Image6Click();
    // An empty tooltip is also what a new label has, so the check waits until the disc plays and
    // the display has had a chance to fill it.
    QTRY_COMPARE(plain.MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
    QCoreApplication::processEvents();
    QCOMPARE(plain.Label1->toolTip(), QString());
}

void TestUnit1::displayTellsAccurateRip()
{
    // Results kept from an earlier time come apart from any change of mode or track: the
    // tooltip takes them as they come, each track its own.
    TForm1 form(QStringLiteral(TITLED_CUE));
    // The results are handed in together with the disc's table of contents, so that has to be read
    // first.
    QTRY_VERIFY(!form.MediaPlayer1->toc().isEmpty());
    // The numbers come back in the tooltip: 12 as the confidence and 6 as the offset, written +6.
    const AccurateRipResult verified {AccurateRipResult::Verdict::Verified, 12, 6};
    form.MediaPlayer1->addAccurateRipResults(form.MediaPlayer1->toc(), {{1, verified}});
    QTRY_COMPARE(form.Label1->toolTip(),
        QStringLiteral("Morning Tones - The Sine Waves\n1. Dawn - The Sine Waves\n"
                       "AccurateRip: verified, confidence 12, offset +6"));
    form.Image6Click();
    form.Image3Click();
    // Only track 1 was given a result. Its line must vanish on track 2 and must not be carried
    // along.
    QTRY_COMPARE(form.Label1->toolTip(), QStringLiteral("2. Café - Guest"));
    form.Image7Click();
}

void TestUnit1::pauseTogglesTheDevice()
{
    TForm1 form(Tones);
    form.Image5Click(); // on a stopped disc: nothing
    QCOMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpStopped);
    form.Image6Click();
    // Starting is waited for, whereas pausing below has to take effect before the handler returns.
    QTRY_COMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
    form.Image5Click();
    QCOMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpPaused);
    // Playing stays 1 during a pause, so it cannot be used to tell whether sound is coming out;
    // the device's mode can.
    QCOMPARE(form.Playing, 1);
    form.Image5Click();
    QTRY_COMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
}

// A row names the control to use. Any name other than Image8 and Exit1 ends in form.close().
void TestUnit1::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("power button") << "Image8";
    QTest::newRow("Close item") << "Exit1";
    QTest::newRow("close box") << "";
}

void TestUnit1::closing()
{
    QFETCH(QString, how);
    TForm1 form(Tones);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy closed(&form, &TForm1::formClosed);
    form.Image6Click();
    form.Image3Click();
    // The disc has to be playing before the window closes, or the stopped mode checked below would
    // be no change at all.
    QTRY_COMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
    if (how == "Image8")
        QTest::mouseClick(image(form, how), Qt::LeftButton, {}, QPoint(15, 10));
    else if (how == "Exit1")
        form.Exit1->trigger();
    else
        form.close();
    // Each way out must end in a single formClosed; closing twice over would count 2.
    QCOMPARE(closed.count(), 1);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.MediaPlayer1->mode(), TMediaPlayer::mpStopped);
    // Closing only hides this form, so its player can still be read, and it must be rewound as
    // after Stop.
    QCOMPARE(form.MediaPlayer1->position(), makeTmsf(1, 0, 0, 0));
}

void TestUnit1::aboutShowsTheInfoWindow()
{
    TForm1 form(Tones);
    QSignalSpy wanted(&form, &TForm1::infoWindowWanted);
    form.test11Click(); // no info window, and no one made it: nothing happens
    QCOMPARE(wanted.count(), 1);

    // Made by its owner when first asked for, then shown; asked for once only.
    std::unique_ptr<TForm2> info;
    // The signal reaches this function directly, so Form2 is already set when the emit returns and
    // the handler can show the new window at once.
    connect(&form, &TForm1::infoWindowWanted, this, [&info] {
        info = std::make_unique<TForm2>();
        Form2 = info.get();
    });
    form.test11->trigger();
    QVERIFY(info && info->isVisible());
    form.test11->trigger();
    QVERIFY(info->isVisible());
    // One request came from the direct call, which nobody answered, and one from the first
    // trigger. The second trigger finds Form2 set and does not ask.
    QCOMPARE(wanted.count(), 2);
    // The window dies with this function, so the global must not go on pointing to it.
    Form2 = nullptr;
}

void TestUnit1::look()
{
    QVERIFY(QFile::remove(QStringLiteral("main.bmp")));
    // Takes the error box that the missing main.bmp causes; the form then shows its built-in face.
    ErrorBoxCatcher catcher;
    TForm1 form(Tones);
    QTRY_COMPARE(form.Label1->text(), QStringLiteral("Tracks: 4"));
    const QImage shot = form.grab().toImage();
    QVERIFY(shot.save(QStringLiteral(SHOT_PNG)));
    // The status text is drawn: without it, the pixels under the label differ.
    form.Label1->hide();
    const QImage bare = form.grab().toImage();
    int inked = 0;
    for (int y = 0; y < form.Label1->height(); ++y) {
        for (int x = 0; x < form.Label1->width(); ++x) {
            // Label coordinates are moved by the label's position, since both pictures show the
            // whole form.
            const QPoint at = form.Label1->pos() + QPoint(x, y);
            inked += shot.pixel(at) != bare.pixel(at);
        }
    }
    // Asks for more than a stray pixel or two, but leaves the exact count to the font in use.
    QVERIFY(inked > 20);
}

void TestUnit1::displayReadsOnAnyPalette_data()
{
    QTest::addColumn<QString>("dark");
    QTest::newRow("the desktop's own palette") << "never";
    QTest::newRow("dark from the start") << "from the start";
    QTest::newRow("turned dark while running") << "while running";
}

// Takes a picture of the form under the palette found at the start, takes another under the
// palette of the row, and demands that they are equal pixel for pixel. It then measures the text
// against the bare background.
void TestUnit1::displayReadsOnAnyPalette()
{
    QFETCH(QString, dark);
    // Also run under the desktop's dark theme (tests/player/CMakeLists.txt), which GTK, opening
    // the X display, must have given.
    if (qEnvironmentVariable("GTK_THEME").endsWith(QLatin1String(":dark"))) {
        REQUIRE_TEST_SERVICE(testDisplayAvailable(), QStringLiteral("an X server (DISPLAY)"));
        QVERIFY2(QApplication::palette().color(QPalette::Window).lightness() < 128,
            "the desktop's dark theme did not take");
    }
    // Waits for the settled text so that both pictures show the same words. When the text does not
    // come in time the result is a null image.
    const auto shoot = [](TForm1 &form) {
        const bool shown = QTest::qWaitFor(
            [&form] { return form.Label1->text() == QLatin1String("Tracks: 4"); });
        return shown ? form.grab().toImage() : QImage();
    };
    QImage desktopShot;
    {
        // The first form is gone before the palette changes, so only the second one is exposed to
        // it.
        TForm1 form(Tones);
        desktopShot = shoot(form);
    }
    const QPalette desktop = QApplication::palette();
    // The palette belongs to the application, which all tests share, so it is put back however
    // this test ends.
    const auto restore = qScopeGuard([&desktop] { QApplication::setPalette(desktop); });
    if (dark == QLatin1String("from the start"))
        QApplication::setPalette(darkDesktopPalette());
    // The order is the point of two rows: one palette is set before the form is built, the other
    // after it, when the form has to withstand a change.
    TForm1 form(Tones);
    if (dark == QLatin1String("while running"))
        QApplication::setPalette(darkDesktopPalette());

    // The face is the same picture whatever the desktop's colours, and its display reads well.
    const QImage shot = shoot(form);
    // Two null images would compare equal, so the text is checked before the pictures are.
    QCOMPARE(form.Label1->text(), QStringLiteral("Tracks: 4"));
    QCOMPARE(shot, desktopShot);
    form.Label1->hide();
    // The second picture is taken with the label hidden. What differs from it inside the label's
    // box is text, and what it shows there is the background.
    const double contrast = textContrast(shot, form.grab().toImage(), form.Label1->geometry());
    QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("contrast %1:1").arg(contrast)));
}

// Written out in place of QTEST_MAIN so that the tests run under the Application class. It has to
// exist before any widget is made.
int main(int argc, char **argv)
{
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("spindeck"));
    TestUnit1 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unit1.moc"
