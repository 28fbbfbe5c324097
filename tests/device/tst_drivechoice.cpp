// SPDX-License-Identifier: GPL-3.0-or-later
#include "drivechoice.h"

#include <QTest>

namespace {
const QString Sr0 = QStringLiteral("/dev/sr0");
const QString Sr1 = QStringLiteral("/dev/sr1");
const QString Sr2 = QStringLiteral("/dev/sr2");
const QString Sr10 = QStringLiteral("/dev/sr10");
} // namespace

Q_DECLARE_METATYPE(DriveChoice)

class TestDriveChoice : public QObject
{
    Q_OBJECT

private slots:
    void choosesTheDrive_data()
    {
        QTest::addColumn<QList<DriveSeen>>("drives");
        QTest::addColumn<DriveChoice>("now");
        QTest::addColumn<QString>("chosen");

        QTest::newRow("no drive at all") << QList<DriveSeen> {} << DriveChoice {} << QString();
        QTest::newRow("start: the disc in the second drive")
            << QList<DriveSeen> {{Sr0, false}, {Sr1, true}} << DriveChoice {} << Sr1;
        QTest::newRow("start: the first with a disc in node order, not in listing order")
            << QList<DriveSeen> {{Sr10, true}, {Sr2, true}, {Sr0, false}} << DriveChoice {} << Sr2;
        QTest::newRow("start: no disc anywhere is the first drive")
            << QList<DriveSeen> {{Sr1, false}, {Sr0, false}} << DriveChoice {} << Sr0;
        QTest::newRow("stopped: a disc put into another drive is taken")
            << QList<DriveSeen> {{Sr0, true}, {Sr1, true}} << DriveChoice {Sr0, false, false, Sr1}
            << Sr1;
        QTest::newRow("playing: a disc put into another drive waits")
            << QList<DriveSeen> {{Sr0, true}, {Sr1, true}} << DriveChoice {Sr0, false, true, Sr1}
            << Sr0;
        QTest::newRow("a data disc put into another drive is not taken")
            << QList<DriveSeen> {{Sr0, true}, {Sr1, false}} << DriveChoice {Sr0, false, false, Sr1}
            << Sr0;
        QTest::newRow("news from the device's own drive keeps it") << QList<DriveSeen> {{Sr0, true},
            {Sr1, true}} << DriveChoice {Sr1, false, false, Sr1} << Sr1;
        QTest::newRow("the device's disc taken out: the other drive's disc plays")
            << QList<DriveSeen> {{Sr0, true}, {Sr1, false}} << DriveChoice {Sr1, false, false, Sr1}
            << Sr0;
        QTest::newRow("the device's drive pulled: the drive stays, with no disc")
            << QList<DriveSeen> {{Sr0, false}} << DriveChoice {Sr1, false, true, QString()} << Sr1;
        QTest::newRow("the drive back under another node with its disc")
            << QList<DriveSeen> {{Sr0, false}, {Sr2, true}} << DriveChoice {Sr1, false, false, Sr2}
            << Sr2;
        QTest::newRow("named: another drive's disc is not taken") << QList<DriveSeen> {{Sr0, false},
            {Sr1, true}} << DriveChoice {Sr0, true, false, Sr1} << Sr0;
        QTest::newRow("named and pulled: it stays the device's drive")
            << QList<DriveSeen> {{Sr1, true}} << DriveChoice {Sr0, true, false, QString()} << Sr0;
        QTest::newRow("ejected: the other drive's disc is not taken")
            << QList<DriveSeen> {{Sr0, false}, {Sr1, true}}
            << DriveChoice {Sr0, false, false, Sr0, true} << Sr0;
        QTest::newRow("ejected: a disc put into another drive is taken")
            << QList<DriveSeen> {{Sr0, false}, {Sr1, true}}
            << DriveChoice {Sr0, false, false, Sr1, true} << Sr1;
        QTest::newRow("ejected and pulled: the other drive's disc plays")
            << QList<DriveSeen> {{Sr1, true}} << DriveChoice {Sr0, false, false, QString(), true}
            << Sr1;
    }

    void choosesTheDrive()
    {
        QFETCH(QList<DriveSeen>, drives);
        QFETCH(DriveChoice, now);
        QFETCH(QString, chosen);
        QCOMPARE(chooseDrive(drives, now), chosen);
    }

    void ordersNodesByNumber_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("before");
        QTest::newRow("sr2 before sr10") << Sr2 << Sr10 << true;
        QTest::newRow("sr10 after sr2") << Sr10 << Sr2 << false;
        QTest::newRow("same node") << Sr1 << Sr1 << false;
        QTest::newRow("other stems by text") << QStringLiteral("/dev/scd9") << Sr0 << true;
        QTest::newRow("no number by text") << QStringLiteral("/dev/cdrom") << Sr0 << true;
        QTest::newRow("a number too long to read")
            << QStringLiteral("/dev/sr99999999999") << QStringLiteral("/dev/sr2") << false;
    }

    void ordersNodesByNumber()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, before);
        QCOMPARE(nodeBefore(a, b), before);
    }
};

QTEST_APPLESS_MAIN(TestDriveChoice)
#include "tst_drivechoice.moc"
