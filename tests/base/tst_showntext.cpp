// SPDX-License-Identifier: GPL-3.0-or-later
#include "error.h"
#include "localpath.h"
#include "showntext.h"

#include <QTest>

// Checks how text is prepared for showing and how long a file name may be. shownText() goes
// through a table of texts, each with a length limit and the expected result: invisible and
// control characters are dropped and overlong text is cut. checkNameLength() gets names on both
// sides of MaxNameBytes and must throw an Error for those above it, with a message that stays
// short itself.
class TestShownText : public QObject
{
    Q_OBJECT

private slots:
    void shownText_data();
    void shownText();
    void nameLength_data();
    void nameLength();
};

void TestShownText::shownText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("shown");

    const QString x300(300, u'x');
    QTest::newRow("plain") << QStringLiteral("Cannot open file a.cue") << 300
                           << QStringLiteral("Cannot open file a.cue");
    QTest::newRow("markup stays text") << QStringLiteral("<b>BIG</b><img src=\"/dev/zero\">") << 300
                                       << QStringLiteral("<b>BIG</b><img src=\"/dev/zero\">");
    QTest::newRow("right-to-left override and zero-width space")
        << QStringLiteral("/tmp/\u202Egnp\u200B.exe") << 300 << QStringLiteral("/tmp/gnp.exe");
    // U+E0041 takes two UTF-16 units, so looking at one unit at a time would show only surrogates,
    // not a tag character.
    QTest::newRow("tag characters beyond the BMP")
        << QStringLiteral("a\U000E0041b") << 300 << QStringLiteral("ab");
    // Of the colour sequence only the escape character goes; the rest, [31m, stays as ordinary
    // text.
    QTest::newRow("line breaks stay, a tab is a space, other controls go") << QStringLiteral(
        "one\ntwo\tthree\x01\x1b[31m\u0085") << 300 << QStringLiteral("one\ntwo three[31m");
    QTest::newRow("a lone surrogate goes")
        << QStringLiteral("a") + QChar(0xDC80) + u'b' << 300 << QStringLiteral("ab");
    QTest::newRow("exactly the length") << x300 << 300 << x300;
    // 301 characters against a limit of 300: 299 are kept and the ellipsis takes the last place.
    QTest::newRow("one over: cut with an ellipsis")
        << x300 + u'y' << 300 << QString(299, u'x') + u'\u2026';
    QTest::newRow("a million characters")
        << QString(1'000'000, u'n') << 300 << QString(299, u'n') + u'\u2026';
    // 298 letters and two pairs make 302 UTF-16 units. The unit at place 299 would be the first
    // half of a pair, so the cut falls before it and the result is 299 long, one under the limit.
    QTest::newRow("the cut never splits a surrogate pair") << QString(298, u'x')
            + QStringLiteral("\U0001F3B5\U0001F3B5") << 300 << QString(298, u'x') + u'\u2026';
    // If the 300 zero-width spaces were counted before being dropped, they would use up the limit
    // and "ok" would be lost.
    QTest::newRow("format characters do not count")
        << QString(300, u'\u200B') + QStringLiteral("ok") << 300 << QStringLiteral("ok");
}

void TestShownText::shownText()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, shown);
    // Without the leading :: the name would find the test's own method, which takes no arguments.
    QCOMPARE(::shownText(text, maxLength), shown);
}

void TestShownText::nameLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");

    QTest::newRow("short") << QStringLiteral("/discs/a.cue") << true;
    QTest::newRow("longest the system takes") << QString(MaxNameBytes, u'a') << true;
    QTest::newRow("one byte more") << QString(MaxNameBytes + 1, u'a') << false;
    // Counted in the bytes handed to the system, not in characters.
    QTest::newRow("two-byte characters under the limit in characters")
        << QString(MaxNameBytes / 2 + 1, u'\u00e9') << false;
    // A stray byte turns back into a single byte, so this name is exactly at the limit.
    QTest::newRow("stray bytes count one each")
        << pathFromLocal(QByteArray(MaxNameBytes, '\xe9')) << true;
    QTest::newRow("ten million characters") << QString(10'000'000, u'a') << false;
}

void TestShownText::nameLength()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    try {
        checkNameLength(name);
        // Reached only when nothing was thrown, so a name that should have been refused fails
        // here.
        QVERIFY(taken);
    } catch (const Error &error) {
        // Cut to 100 characters, so that a failing row with a huge name does not flood the test's
        // output.
        QVERIFY2(!taken, qPrintable(error.message().left(100)));
        QVERIFY2(error.message().startsWith(QLatin1String("The name is too long (")),
            qPrintable(error.message().left(100)));
        // The message names the name by its start: it is shown, so it stays short.
        QVERIFY(error.message().size() < 200);
    }
}

QTEST_APPLESS_MAIN(TestShownText)
#include "tst_showntext.moc"
