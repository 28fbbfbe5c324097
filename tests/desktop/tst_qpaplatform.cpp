// SPDX-License-Identifier: GPL-3.0-or-later
// Which windowing system the player asks for.

#include "qpaplatform.h"

#include <QTest>

// Checks which Qt platform list the player prefers, given the user's own choice and the two
// display variables as plain arguments. An answer comes only when the user chose nothing and both
// displays are there; in the other rows it is empty.
class TestQpaPlatform : public QObject
{
    Q_OBJECT

private slots:
    void preferred_data();
    void preferred();
};

void TestQpaPlatform::preferred_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("x11Display");
    QTest::addColumn<QByteArray>("platform");

    // Qt tries the names of such a list in order, so X11 through XWayland comes first and Wayland
    // is the fallback.
    QTest::newRow("Wayland with XWayland")
        << QByteArray() << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("xcb;wayland");
    // Wayland alone leaves nothing to prefer, hence the empty answer.
    QTest::newRow("Wayland without XWayland")
        << QByteArray() << QByteArray("wayland-0") << QByteArray() << QByteArray();
    QTest::newRow("X11 session") << QByteArray() << QByteArray() << QByteArray(":0")
                                 << QByteArray();
    QTest::newRow("the user chose Wayland")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray();
    QTest::newRow("the user chose X11")
        << QByteArray("xcb") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray();
}

void TestQpaPlatform::preferred()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, x11Display);
    QFETCH(QByteArray, platform);
    QCOMPARE(preferredPlatform(chosen, waylandDisplay, x11Display), platform);
}

QTEST_APPLESS_MAIN(TestQpaPlatform)
#include "tst_qpaplatform.moc"
