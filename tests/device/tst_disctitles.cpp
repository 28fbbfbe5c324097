// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdtext.h"
#include "disctitles.h"

#include <QTest>

class TestDiscTitles : public QObject
{
    Q_OBJECT

private slots:
    void cleansCdText_data();
    void cleansCdText();
    void checksEveryCdTextPack_data();
    void checksEveryCdTextPack();
    void theDiscsOwnTitlesWin();
    void namesUntitledTracks();
    void dropsFormatCharacters_data();
    void dropsFormatCharacters();
};

void TestDiscTitles::cleansCdText_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("title");

    QTest::newRow("plain") << QByteArray("Blue Train") << QStringLiteral("Blue Train");
    QTest::newRow("utf-8") << QByteArray("Caf\xc3\xa9 Society") << QStringLiteral("Café Society");
    QTest::newRow("latin-1, CD-Text's own charset")
        << QByteArray("Caf\xe9 Society") << QStringLiteral("Café Society");
    QTest::newRow("utf-8 sheet encoded twice by the CUE reader")
        << QByteArray("Caf\xc3\x83\xc2\xa9") << QStringLiteral("Café");
    QTest::newRow("padding trimmed") << QByteArray("  Side A  ") << QStringLiteral("Side A");
    QTest::newRow("empty") << QByteArray("") << QString();
    QTest::newRow("blank") << QByteArray("   ") << QString();
    QTest::newRow("binary") << QByteArray("\x01\x02\x03garbage\x7f", 11) << QString();
    QTest::newRow("embedded newline") << QByteArray("Title\nInjected") << QString();
    QTest::newRow("C1 control from a wrong charset") << QByteArray("Ti\xc2\x85tle") << QString();
    QTest::newRow("overlong, cut") << QByteArray(1000, 'x') << QString(MaxTitleLength, u'x');
}

void TestDiscTitles::cleansCdText()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, title);
    QCOMPARE(titleFromCdText(field), title);
}

void TestDiscTitles::checksEveryCdTextPack_data()
{
    // Packs as a drive returns them, their CRCs worked out apart from this program's own code.
    const QByteArray title = QByteArray::fromHex("800000004d6f726e696e6720546f6e65067a");
    const QByteArray performers = QByteArray::fromHex("8101050c53696e650047756573740000da57");
    const QByteArray sizes = QByteArray::fromHex("8f001000010103000606000000000000037e");
    const auto flipped = [](QByteArray pack, int byte, int bit) {
        pack[byte] = char(pack[byte] ^ (1 << bit));
        return pack;
    };
    QTest::addColumn<QByteArray>("packs");
    QTest::addColumn<bool>("intact");
    QTest::newRow("a title pack") << title << true;
    QTest::newRow("packs in a row") << title + performers + sizes << true;
    QTest::newRow("a bit flipped in the text") << flipped(title, 9, 3) << false;
    QTest::newRow("a bit flipped in the header") << flipped(performers, 1, 0) << false;
    QTest::newRow("a bit flipped in the CRC") << flipped(sizes, 17, 7) << false;
    QTest::newRow("one bad pack among good ones")
        << title + flipped(performers, 15, 0) + sizes << false;
    QTest::newRow("the CRC not inverted") << title.first(16) + QByteArray::fromHex("f985") << false;
    QTest::newRow("no CRC at all") << title.first(16) + QByteArray(2, '\0') << false;
    QTest::newRow("a piece of a pack after whole ones") << title + sizes.first(10) << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void TestDiscTitles::checksEveryCdTextPack()
{
    QFETCH(QByteArray, packs);
    QFETCH(bool, intact);
    QCOMPARE(cdTextPacksIntact(packs), intact);
}

void TestDiscTitles::theDiscsOwnTitlesWin()
{
    DiscTitles own;
    own.title = QStringLiteral("Own Album");
    own.tracks[1] = {QStringLiteral("Own One"), {}};
    DiscTitles found;
    found.title = QStringLiteral("Found Album");
    found.performer = QStringLiteral("Found Band");
    found.tracks[1] = {QStringLiteral("Found One"), QStringLiteral("Guest")};
    found.tracks[2] = {QStringLiteral("Found Two"), {}};

    const DiscTitles merged = mergedTitles(own, found);
    QCOMPARE(merged.title, QStringLiteral("Own Album"));
    QCOMPARE(merged.performer, QStringLiteral("Found Band"));
    QCOMPARE(
        merged.tracks.value(1), (TrackTitle {QStringLiteral("Own One"), QStringLiteral("Guest")}));
    QCOMPARE(merged.tracks.value(2).title, QStringLiteral("Found Two"));
    QCOMPARE(mergedTitles(own, {}), own);
}

void TestDiscTitles::namesUntitledTracks()
{
    DiscTitles titles;
    titles.performer = QStringLiteral("Band");
    titles.tracks[2] = {QStringLiteral("Two"), QStringLiteral("Guest")};
    QCOMPARE(trackTitleText(titles, 2), QStringLiteral("Two"));
    QCOMPARE(trackTitleText(titles, 3), QStringLiteral("Track 3"));
    QCOMPARE(trackPerformer(titles, 2), QStringLiteral("Guest"));
    QCOMPARE(trackPerformer(titles, 3), QStringLiteral("Band"));
    QVERIFY(DiscTitles {}.isEmpty());
    QVERIFY(!titles.isEmpty());
}

void TestDiscTitles::dropsFormatCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clean");
    QTest::newRow("right-to-left override turns a name around")
        << QStringLiteral("\u202Egnp.exe") << QStringLiteral("gnp.exe");
    QTest::newRow("bidi isolates and marks")
        << QStringLiteral("a\u2066b\u2069c\u200Fd\u061C") << QStringLiteral("abcd");
    QTest::newRow("zero-width space, joiner, byte order mark")
        << QStringLiteral("Zero\u200BWidth\u200D\uFEFF") << QStringLiteral("ZeroWidth");
    QTest::newRow("soft hyphen") << QStringLiteral("Dan\u00ADce") << QStringLiteral("Dance");
    QTest::newRow("tag characters beyond the BMP")
        << QStringLiteral("Flag\U000E0067\U000E0062\U000E007F") << QStringLiteral("Flag");
    QTest::newRow("other characters beyond the BMP stay")
        << QStringLiteral("Note \U0001F3B5") << QStringLiteral("Note \U0001F3B5");
    QTest::newRow("right-to-left text itself stays")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
}

void TestDiscTitles::dropsFormatCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, clean);
    QCOMPARE(cleanTitleText(text), clean);
    // Titles that reached the device some other way are cleaned where they leave it.
    DiscTitles titles;
    titles.performer = text;
    titles.tracks[1] = {text, {}};
    QCOMPARE(trackTitleText(titles, 1), clean.isEmpty() ? QStringLiteral("Track 1") : clean);
    QCOMPARE(trackPerformer(titles, 1), clean);
}

QTEST_APPLESS_MAIN(TestDiscTitles)
#include "tst_disctitles.moc"
