// SPDX-License-Identifier: GPL-3.0-or-later
#include "localpath.h"

#include <QTest>

// Checks that a file name given as raw bytes survives the way into a QString and back, whether or
// not the bytes are UTF-8. A table of names goes through pathFromLocal() and localPath(), which
// must give the same bytes again; for valid names the text in between is compared too. A separate
// test checks how a name with a stray byte reads after displayPath().
class TestLocalPath : public QObject
{
    Q_OBJECT

private slots:
    void roundTripsEveryByte_data();
    void roundTripsEveryByte();
    void showsStrayBytesAsLatin1();
};

void TestLocalPath::roundTripsEveryByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // what a valid name reads as; empty: not checked

    QTest::newRow("ascii") << QByteArray("/discs/album.cue") << QStringLiteral("/discs/album.cue");
    QTest::newRow("utf-8") << QByteArray("/discs/caf\xc3\xa9.cue")
                           << QStringLiteral("/discs/café.cue");
    QTest::newRow("four-byte utf-8")
        << QByteArray("/\xf0\x9f\x8e\xb5.cue") << QString::fromUtf8("/\xf0\x9f\x8e\xb5.cue");
    // In UTF-8, E9 opens a three-byte sequence, but a full stop follows it here, so the byte
    // stands alone.
    QTest::newRow("latin-1 byte") << QByteArray("/discs/caf\xe9.cue") << QString();
    QTest::newRow("truncated sequence at the end") << QByteArray("/a\xc3") << QString();
    // Decoded leniently, C0 AF gives 0x2F, a slash, and the way back would yield one byte instead
    // of two.
    QTest::newRow("overlong slash") << QByteArray("/a\xc0\xaf") << QString();
    // These bytes would decode to U+DC80, a lone low surrogate, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate") << QByteArray("/a\xed\xb2\x80") << QString();
    QTest::newRow("past U+10FFFF") << QByteArray("/a\xf4\x90\x80\x80") << QString();
    // The counter is an int: one byte wide, it could never pass 0xFF and the loop would not end.
    QTest::newRow("every high byte") << [] {
        QByteArray all;
        for (int b = 0x80; b <= 0xFF; ++b)
            all += char(b);
        return all;
    }() << QString();
}

void TestLocalPath::roundTripsEveryByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString path = pathFromLocal(bytes);
    QCOMPARE(localPath(path), bytes);
    if (!text.isEmpty())
        QCOMPARE(path, text);
}

void TestLocalPath::showsStrayBytesAsLatin1()
{
    // The stray E9 and the valid pair C3 A9 must both read as é.
    const QString path = pathFromLocal("/discs/caf\xe9 \xc3\xa9.cue");
    QCOMPARE(displayPath(path), QStringLiteral("/discs/café é.cue"));
}

QTEST_APPLESS_MAIN(TestLocalPath)
#include "tst_localpath.moc"
