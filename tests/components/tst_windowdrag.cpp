// SPDX-License-Identifier: GPL-3.0-or-later
// Dragging a window by its face: the window system's move where it has one, else the window
// following the pointer; clicks on keys and short presses left alone.

#include "windowdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// A window with a handle (its face) and a key beside it, which is no handle.
struct Face
{
    QWidget window;
    QWidget *handle = new QWidget(&window);
    QWidget *key = new QWidget(&window);

    Face()
    {
        window.resize(372, 88);
        handle->setGeometry(0, 0, 300, 60);
        key->setGeometry(0, 64, 30, 20);
        window.move(219, 179);
    }
};

void send(
    QWidget *to, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, to->mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

// Presses `button` at `from` on `on`, moves it by `by` in four steps and releases it.
void drag(QWidget *on, QPoint from, QPoint by, Qt::MouseButton button = Qt::LeftButton)
{
    send(on, QEvent::MouseButtonPress, from, button, button);
    for (int step = 1; step <= 4; ++step)
        send(on, QEvent::MouseMove, from + by * step / 4, Qt::NoButton, button);
    send(on, QEvent::MouseButtonRelease, from + by, button, Qt::NoButton);
}

} // namespace

class TestWindowDrag : public QObject
{
    Q_OBJECT

private slots:
    void systemMoveOnlyForAFaceDrag_data();
    void systemMoveOnlyForAFaceDrag();
    void followsThePointerWithoutASystemMove();
};

void TestWindowDrag::systemMoveOnlyForAFaceDrag_data()
{
    QTest::addColumn<bool>("onKey");
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("moves");

    const QPoint far(120, 70);
    QTest::newRow("face dragged") << false << far << Qt::LeftButton << 1;
    QTest::newRow("face dragged up and left") << false << QPoint(-40, -30) << Qt::LeftButton << 1;
    QTest::newRow("a press that hardly moves stays a click")
        << false << QPoint(1, 1) << Qt::LeftButton << 0;
    QTest::newRow("right button: the context menu's") << false << far << Qt::RightButton << 0;
    QTest::newRow("a key dragged is no face") << true << far << Qt::LeftButton << 0;
}

void TestWindowDrag::systemMoveOnlyForAFaceDrag()
{
    QFETCH(bool, onKey);
    QFETCH(QPoint, by);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, moves);

    Face face;
    QList<QWindow *> asked;
    auto *windowDrag = new WindowDrag(&face.window, [&asked](QWindow *window) {
        asked << window;
        return true;
    });
    windowDrag->addHandle(face.handle);
    face.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&face.window));
    const QPoint place = face.window.pos();

    QWidget *on = onKey ? face.key : face.handle;
    drag(on, on->mapToGlobal(QPoint(10, 10)), by, button);
    QCOMPARE(asked.size(), moves);
    if (moves > 0)
        QCOMPARE(asked.constFirst(), face.window.windowHandle());
    // The window system moves it: the program itself does not.
    QCOMPARE(face.window.pos(), place);

    // The next press starts afresh.
    drag(face.handle, face.handle->mapToGlobal(QPoint(20, 20)), QPoint(50, 0));
    QCOMPARE(asked.size(), moves + 1);
}

void TestWindowDrag::followsThePointerWithoutASystemMove()
{
    Face face;
    int asked = 0;
    auto *windowDrag = new WindowDrag(&face.window, [&asked](QWindow *) {
        ++asked;
        return false;
    });
    windowDrag->addHandle(face.handle);
    face.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&face.window));
    const QPoint place = face.window.pos();

    const QPoint from = face.handle->mapToGlobal(QPoint(30, 30));
    drag(face.handle, from, QPoint(75, 42));
    QCOMPARE(asked, 1); // asked once, then followed by hand
    QCOMPARE(face.window.pos(), place + QPoint(75, 42));

    // Once released, moving the pointer moves nothing.
    send(face.handle, QEvent::MouseMove, from + QPoint(200, 200), Qt::NoButton, Qt::NoButton);
    QCOMPARE(face.window.pos(), place + QPoint(75, 42));
}

QTEST_MAIN(TestWindowDrag)
#include "tst_windowdrag.moc"
