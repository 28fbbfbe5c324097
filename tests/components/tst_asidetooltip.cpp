// SPDX-License-Identifier: GPL-3.0-or-later
// A tooltip beside its window: never over the keys it would hide, never taking their clicks.

#include "asidetooltip.h"

#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWidget>

// Checks where a tooltip is placed beside its window and when it comes and goes. The placement is
// tested as plain arithmetic, over a table of window frames and a few pointer positions. The
// behaviour is tested on a real window: events are sent straight to the label, and the tip is
// followed from its opening through a change of text to the text being removed.
class TestAsideToolTip : public QObject
{
    Q_OBJECT

private slots:
    void position_data();
    void position();
    void showsBesideTheWindow();
};

void TestAsideToolTip::position_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("expected");

    // A 200 x 40 tip on a 1024 x 768 screen; the pointer at x 300.
    QTest::newRow("room above: just above the frame")
        << QRect(219, 179, 380, 115) << QPoint(200, 179 - 4 - 40);
    // The tip needs 40 + 4 pixels above the frame and has none, so it goes 4 below the frame's end
    // at 115: y 119.
    QTest::newRow("at the top of the screen: just below")
        << QRect(219, 0, 380, 115) << QPoint(200, 115 + 4);
    // Above, 20 pixels are too few for 44; below, the frame ends at 760, only 8 from the edge. At
    // y 0 the tip covers the frame's first 20 rows.
    QTest::newRow("no room either side: the top of the screen, not the keys")
        << QRect(219, 20, 380, 740) << QPoint(200, 0);
    // The boundary: 44 - 4 - 40 = 0 still counts as room above.
    QTest::newRow("exactly room above") << QRect(219, 44, 380, 115) << QPoint(200, 0);
}

void TestAsideToolTip::position()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, expected);
    const QRect screen(0, 0, 1024, 768);
    // The tip is centred on the pointer: 300 - 200 / 2 = 200.
    QCOMPARE(asideTipPosition(frame, QSize(200, 40), screen, 300), expected);
    // Kept on the screen at its edges.
    QCOMPARE(asideTipPosition(frame, QSize(200, 40), screen, 5).x(), 0);
    // Centred, the tip would run from 920 to 1120, so it is held at 824.
    QCOMPARE(asideTipPosition(frame, QSize(200, 40), screen, 1020).x(), 1024 - 200);
}

void TestAsideToolTip::showsBesideTheWindow()
{
    QWidget window;
    window.setGeometry(219, 179, 372, 88);
    auto *display = new QLabel(QStringLiteral("Track: 1      Time: 0:03"), &window);
    display->move(24, 24);
    auto *key = new QWidget(&window);
    key->setGeometry(64, 64, 25, 23);
    display->setToolTip(QStringLiteral("A disc - Its performer\n1. A track"));
    const auto *aside = new AsideToolTip(display);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Sent by hand, the event needs neither a real pointer nor the wait for the toolkit's hover
    // delay.
    QHelpEvent rest(QEvent::ToolTip, QPoint(40, 6), display->mapToGlobal(QPoint(40, 6)));
    QApplication::sendEvent(display, &rest);
    const QLabel *tip = aside->tip();
    QTRY_VERIFY(tip->isVisible());
    // The label has an ordinary tooltip text, so Qt would open its own tip if the event were
    // passed on to it.
    QVERIFY2(!QToolTip::isVisible(), "the toolkit's tip opened too");
    QCOMPARE(tip->text(), display->toolTip());
    // frameGeometry() includes the window's decoration, so the tip must stay clear of the title
    // bar too.
    QVERIFY(!tip->geometry().intersects(window.frameGeometry()));
    QVERIFY(tip->windowFlags().testFlag(Qt::WindowTransparentForInput));

    // New titles show at once; leaving the display takes the tip away.
    display->setToolTip(QStringLiteral("2. Another track"));
    // No event loop runs in between: the tip must take the new text within setToolTip() itself.
    QCOMPARE(tip->text(), display->toolTip());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(display, &leave);
    QVERIFY(!tip->isVisible());

    // No titles: no tip.
    display->setToolTip(QString());
    QApplication::sendEvent(display, &rest);
    QVERIFY(!tip->isVisible());
}

QTEST_MAIN(TestAsideToolTip)
#include "tst_asidetooltip.moc"
