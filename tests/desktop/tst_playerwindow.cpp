// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop reaches in the player window: its keys, what a screen reader learns of it, and
// opening another disc when a second start hands one over.

#include "displaymain.h"
#include "error.h"
#include "programfolder.h"
#include "timage.h"
#include "tmediaplayer.h"
#include "unit1.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <memory>

namespace {
// The paths of the two test discs come from macros set by the build. Their differing track counts,
// 4 and 3, let a test tell which disc is open.
const QString Tones = QStringLiteral(TONES_CUE); // four tracks
const QString Pregaps = QStringLiteral(PREGAPS_CUE); // three tracks
const QString NoSuchDrive = QStringLiteral("/dev/no-such-cd-drive");

// Every picture button, by its hint.
const std::map<QString, QString> Buttons {{"Image1", "Previous"}, {"Image6", "Play"},
    {"Image5", "Pause"}, {"Image7", "Stop"}, {"Image3", "Forward"}, {"Image2", "Eject"},
    {"Image8", "Power"}, {"Image9", "Volume Control"}};
} // namespace

// Drives a real player window, made anew for each test with the four-track disc open. Input goes
// in as key events, accessibility actions or openDisc(), and the outcome is read from the buttons'
// clicked() signals, the form's counters, the display label and the media player's mode. The
// keyboard and screen reader tests lean on the same table of buttons and the same spies, so each
// can also show that no other button was pressed.
class TestPlayerWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keysPressTheirButtons_data();
    void keysPressTheirButtons();
    void keysPlayTheDisc();
    void keysWithModifiersOrHeldDoNothing_data();
    void keysWithModifiersOrHeldDoNothing();
    void screenReaderHearsNamedButtons();
    void screenReaderPressesAButton();
    void screenReaderReadsTheDisplay();
    void screenReaderSeesAWindow();
    void tabGoesRoundTheKeysAndSpacePresses();
    void openingAnotherDisc();
    void aDiscThatCannotBeOpenedKeepsTheOldOne();

private:
    // Looks only among the form's direct children and gives null for an unknown name; the callers
    // here pass names the form is expected to have.
    TImage *image(const QString &name) const
    {
        return m_form->findChild<TImage *>(name, Qt::FindDirectChildrenOnly);
    }
    /// A spy on every picture button's clicked().
    std::map<QString, std::unique_ptr<QSignalSpy>> spyOnButtons() const
    {
        // A spy counts from its construction on, so tests create the set just before the input
        // they check. The pointers are there because a QSignalSpy cannot be copied or moved into
        // the map.
        std::map<QString, std::unique_ptr<QSignalSpy>> spies;
        for (const auto &[name, hint] : Buttons)
            spies[name] = std::make_unique<QSignalSpy>(image(name), &TImage::clicked);
        return spies;
    }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<TForm1> m_form;
};

void TestPlayerWindow::init()
{
    // The folder is made before the form and has to outlive it, hence the opposite order in
    // cleanup().
    m_folder = std::make_unique<ProgramFolder>();
    QVERIFY(m_folder->isValid());
    m_form = std::make_unique<TForm1>(Tones);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QCOMPARE(m_form->MediaPlayer1->tracks(), 4);
}

void TestPlayerWindow::cleanup()
{
    // The form goes first, while the folder it was opened with still exists.
    m_form.reset();
    m_folder.reset();
}

void TestPlayerWindow::keysPressTheirButtons_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");
    QTest::newRow("Z: previous") << int(Qt::Key_Z) << "Image1";
    QTest::newRow("X: play") << int(Qt::Key_X) << "Image6";
    QTest::newRow("C: pause") << int(Qt::Key_C) << "Image5";
    QTest::newRow("V: stop") << int(Qt::Key_V) << "Image7";
    QTest::newRow("B: forward") << int(Qt::Key_B) << "Image3";
    QTest::newRow("L: eject") << int(Qt::Key_L) << "Image2";
    // The empty name equals no button's, so the loop in the test then expects a count of 0 from
    // all eight.
    QTest::newRow("another key") << int(Qt::Key_N) << "";
}

void TestPlayerWindow::keysPressTheirButtons()
{
    QFETCH(int, key);
    QFETCH(QString, button);
    const auto spies = spyOnButtons();
    QTest::keyClick(m_form.get(), Qt::Key(key));
    // Exactly the button's click: the same handlers, bound the same way, and nothing else.
    for (const auto &[name, spy] : spies)
        QCOMPARE(spy->count(), name == button ? 1 : 0);
}

void TestPlayerWindow::keysPlayTheDisc()
{
    // Key events sent by QTest are handled before the call returns, so the state can be checked on
    // the next line without waiting.
    QTest::keyClick(m_form.get(), Qt::Key_X);
    QCOMPARE(m_form->Playing, 1);
    QCOMPARE(m_form->CurrentTrack, 1);
    QCOMPARE(m_form->Label1->text(), QStringLiteral("Track: 1"));
    QCOMPARE(m_form->MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
    QTest::keyClick(m_form.get(), Qt::Key_B);
    QCOMPARE(m_form->CurrentTrack, 2);
    // The low byte of the position is the track number. It is polled because the player may reach
    // track 2 a little after the form has counted it.
    QTRY_COMPARE(m_form->MediaPlayer1->position() & 0xff, 2u);
    QTest::keyClick(m_form.get(), Qt::Key_C);
    QCOMPARE(m_form->MediaPlayer1->mode(), TMediaPlayer::mpPaused);
    QTest::keyClick(m_form.get(), Qt::Key_V);
    // Stop also sets the current track back to 0, so the next play starts from the first track
    // again.
    QCOMPARE(m_form->Playing, 0);
    QCOMPARE(m_form->CurrentTrack, 0);
    QCOMPARE(m_form->MediaPlayer1->mode(), TMediaPlayer::mpStopped);
}

void TestPlayerWindow::keysWithModifiersOrHeldDoNothing_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::newRow("Ctrl+X") << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt+X") << int(Qt::AltModifier) << false;
    QTest::newRow("Meta+X") << int(Qt::MetaModifier) << false;
    QTest::newRow("X held down") << int(Qt::NoModifier) << true;
}

void TestPlayerWindow::keysWithModifiersOrHeldDoNothing()
{
    QFETCH(int, modifiers);
    QFETCH(bool, autoRepeat);
    QSignalSpy play(image(QStringLiteral("Image6")), &TImage::clicked);
    // The event is built by hand because QTest::keyClick() has no way to mark a press as an
    // auto-repeat.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::KeyboardModifiers(modifiers),
        QStringLiteral("x"), autoRepeat);
    // sendEvent() returns after the event was handled, so a count of 0 afterwards means the press
    // was ignored and not just still waiting.
    QApplication::sendEvent(m_form.get(), &press);
    QCOMPARE(play.count(), 0);
    QCOMPARE(m_form->Playing, 0);
}

void TestPlayerWindow::screenReaderHearsNamedButtons()
{
    for (const auto &[name, hint] : Buttons) {
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(image(name));
        // The interface is checked before use, since the query gives null for an object without
        // one, and the message names the button at fault.
        QVERIFY2(button && button->isValid(), qPrintable(name));
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), hint);
        QCOMPARE(button->text(QAccessible::Description), QString()); // not the hint twice
        QVERIFY(button->actionInterface());
        QCOMPARE(button->actionInterface()->actionNames(),
            QStringList {QAccessibleActionInterface::pressAction()});
        // An accessible rectangle is in screen coordinates, which depend on where the window was
        // placed, so only its size is compared.
        QCOMPARE(button->rect().size(), image(name)->size());
    }
    // The background and the panel are pictures, nothing to press.
    for (const char *name : {"Image4", "Image10"}) {
        QAccessibleInterface *picture
            = QAccessible::queryAccessibleInterface(image(QString::fromLatin1(name)));
        QCOMPARE(picture->role(), QAccessible::Graphic);
        QCOMPARE(picture->text(QAccessible::Name), QString());
        // The pictures do offer an action interface, but its list of actions must be empty.
        QCOMPARE(picture->actionInterface()->actionNames(), QStringList());
    }
}

void TestPlayerWindow::screenReaderPressesAButton()
{
    // The spies must exist before the action, or the check for a count of 0 right after it would
    // prove nothing.
    const auto spies = spyOnButtons();
    QAccessibleInterface *play = QAccessible::queryAccessibleInterface(image("Image6"));
    play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Pressed once the screen reader has its answer, never inside its request.
    QCOMPARE(spies.at("Image6")->count(), 0);
    QTRY_COMPARE(spies.at("Image6")->count(), 1);
    QCOMPARE(m_form->Playing, 1);
    QCOMPARE(m_form->MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
    for (const auto &[name, spy] : spies)
        QCOMPARE(spy->count(), name == "Image6" ? 1 : 0);
}

void TestPlayerWindow::screenReaderReadsTheDisplay()
{
    // The interface is fetched once and asked again after the key press, which shows that its name
    // follows the label's text instead of keeping the first one.
    QAccessibleInterface *display = QAccessible::queryAccessibleInterface(m_form->Label1);
    QCOMPARE(display->role(), QAccessible::StaticText);
    QVERIFY(!m_form->Label1->text().isEmpty());
    QCOMPARE(display->text(QAccessible::Name), m_form->Label1->text());
    QTest::keyClick(m_form.get(), Qt::Key_X);
    QCOMPARE(display->text(QAccessible::Name), QStringLiteral("Track: 1"));
}

void TestPlayerWindow::screenReaderSeesAWindow()
{
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_form.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Velmora cd-player"));
    // A lower bound, because the window has other children besides the buttons, such as the
    // display label and the two pictures.
    QVERIFY(window->childCount() >= int(Buttons.size()));
    // Each key tells its shortcut; power and the loudspeaker have none.
    const std::map<QString, QStringList> shortcuts {{"Image1", {"Z"}}, {"Image6", {"X"}},
        {"Image5", {"C"}}, {"Image7", {"V"}}, {"Image3", {"B"}}, {"Image2", {"L"}}, {"Image8", {}},
        {"Image9", {}}};
    // Both halves count: a button without a shortcut must still take the focus and must report an
    // empty list of keys.
    for (const auto &[name, keys] : shortcuts) {
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(image(name));
        QVERIFY2(button->state().focusable, qPrintable(name));
        QCOMPARE(button->actionInterface()->keyBindingsForAction(
                     QAccessibleActionInterface::pressAction()),
            keys);
    }
}

void TestPlayerWindow::tabGoesRoundTheKeysAndSpacePresses()
{
    // The display has to settle before the picture is taken, or a late change of its text would
    // look like a visible focus mark in the comparison below.
    QTRY_COMPARE(m_form->Label1->text(), QStringLiteral("Tracks: 4"));
    const QImage untouched = m_form->grab().toImage();
    // Without an active window there is no focus widget, and the calls on it below would go
    // through a null pointer.
    QApplication::setActiveWindow(m_form.get());
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // The first key has the focus as the window comes to the front.
    QStringList visited {QApplication::focusWidget()->objectName()};
    // Eight Tab presses after the starting button give nine names. The last equals the first,
    // which shows that the round closes without stopping at anything else.
    for (std::size_t i = 0; i < Buttons.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited,
        QStringList({"Image1", "Image6", "Image5", "Image7", "Image3", "Image2", "Image8", "Image9",
            "Image1"}));
    // Going back from Image1 has to wrap round to Image9, the last in the order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), image("Image9"));
    // The face shows no focus: it is as it was before the keys came.
    QCOMPARE(m_form->grab().toImage(), untouched);

    const auto spies = spyOnButtons();
    // The focus is on Image9 after the Backtab, so the first Tab reaches Image1 and the second
    // Image6, the play button that Space then presses.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    for (const auto &[name, spy] : spies)
        QCOMPARE(spy->count(), name == "Image6" ? 1 : 0);
    QCOMPARE(m_form->Playing, 1);
    QCOMPARE(m_form->MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
    // The window's own keys still work from a focused key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V);
    // The key went to the focused button, not to the window, so the player stops only if the
    // button lets it pass on to its parent.
    QCOMPARE(m_form->MediaPlayer1->mode(), TMediaPlayer::mpStopped);
}

void TestPlayerWindow::openingAnotherDisc()
{
    // Playing track 2 first makes the reset visible; from a stopped window the zeros below would
    // hold anyway.
    QTest::keyClick(m_form.get(), Qt::Key_X);
    QTest::keyClick(m_form.get(), Qt::Key_B);
    QCOMPARE(m_form->CurrentTrack, 2);

    m_form->openDisc(Pregaps);
    // As after a disc change: nothing plays, the counts start over, the display shows the disc.
    QCOMPARE(m_form->MediaPlayer1->fileName(), Pregaps);
    QCOMPARE(m_form->MediaPlayer1->tracks(), 3);
    QCOMPARE(m_form->MediaPlayer1->mode(), TMediaPlayer::mpStopped);
    QCOMPARE(m_form->Playing, 0);
    QCOMPARE(m_form->CurrentTrack, 0);
    QTRY_COMPARE(m_form->Label1->text(), QStringLiteral("Tracks: 3"));
    // The new disc starts from its own track 1, not from the track reached on the old one.
    QTest::keyClick(m_form.get(), Qt::Key_X);
    QCOMPARE(m_form->CurrentTrack, 1);
    QCOMPARE(m_form->MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
}

void TestPlayerWindow::aDiscThatCannotBeOpenedKeepsTheOldOne()
{
    // The failure has to come before the old disc is let go. The checks after it find the old
    // name, an open player and all four tracks, and the last ones show that it still plays.
    QVERIFY_THROWS_EXCEPTION(DeviceError, m_form->openDisc(NoSuchDrive));
    QCOMPARE(m_form->MediaPlayer1->fileName(), Tones);
    QVERIFY(m_form->MediaPlayer1->isOpen());
    QCOMPARE(m_form->MediaPlayer1->tracks(), 4);
    QTest::keyClick(m_form.get(), Qt::Key_X);
    QCOMPARE(m_form->MediaPlayer1->mode(), TMediaPlayer::mpPlaying);
}

INFO_TEST_MAIN(TestPlayerWindow)
#include "tst_playerwindow.moc"
