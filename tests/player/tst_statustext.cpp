// SPDX-License-Identifier: GPL-3.0-or-later
#include "showntext.h"
#include "statustext.h"
#include "tmsf.h"

#include <QTest>

// Checks the player's status line and title tooltip by calling their functions directly, without a
// window or a drive. Most cases are table rows: a _data method declares the columns and fills
// them, and the test of the same name runs once for each row. Declaring the metatype lets a
// DiscTitles travel in such a column. One test passes statusText a callable instead of a track
// count, to see how often the count is asked for.
Q_DECLARE_METATYPE(DiscTitles)

class TestStatusText : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void countAskedAfreshForEachCheck();
    void trackText();
    void titleToolTip_data();
    void titleToolTip();
};

// The rows fix the order of the decisions. A count outside 1 to 1000 means no disc, even while
// playing. Otherwise a playing value of 1 gives track and time, and with other values the seconds
// of the position decide.
void TestStatusText::text_data()
{
    QTest::addColumn<quint32>("position");
    QTest::addColumn<int>("tracks");
    QTest::addColumn<int>("playing");
    QTest::addColumn<QString>("expected");

    const QString noDisc = QStringLiteral("Please Insert CD");
    // QTest requires each value to have exactly its column's type, hence the cast to quint32.
    QTest::newRow("no disc") << quint32(makeTmsf(1, 0, 5, 0)) << 0 << 1 << noDisc;
    QTest::newRow("count above 1000") << quint32(makeTmsf(1, 0, 5, 0)) << 1001 << 1 << noDisc;
    QTest::newRow("count of 1000 is a disc")
        << quint32(makeTmsf(1, 0, 0, 0)) << 1000 << 0 << QStringLiteral("Tracks: 1000");
    QTest::newRow("count below 0") << quint32(makeTmsf(1, 0, 5, 0)) << -1 << 1 << noDisc;
    QTest::newRow("stopped at the start")
        << quint32(makeTmsf(1, 0, 0, 0)) << 4 << 0 << QStringLiteral("Tracks: 4");
    // The last field, 60 here, does not appear in the text.
    QTest::newRow("playing shows track and time, no leading zeros")
        << quint32(makeTmsf(3, 4, 5, 60)) << 12 << 1 << QStringLiteral("Track: 3      Time: 4:5");
    QTest::newRow("playing in the first seconds")
        << quint32(makeTmsf(1, 0, 0, 0)) << 4 << 1 << QStringLiteral("Track: 1      Time: 0:0");
    QTest::newRow("two-digit fields") << quint32(makeTmsf(12, 10, 59, 0)) << 12 << 1
                                      << QStringLiteral("Track: 12      Time: 10:59");
    // These three rows surround the limit for a disc that is not playing: seconds 1 and 2 give the
    // track count, 3 gives track and time. Track 4 and the 2 minutes make no difference, nor does
    // 74 in the last field.
    QTest::newRow("not playing at 2:01 in track 4")
        << quint32(makeTmsf(4, 2, 1, 0)) << 9 << 0 << QStringLiteral("Tracks: 9");
    QTest::newRow("not playing at 2:02 in track 4")
        << quint32(makeTmsf(4, 2, 2, 74)) << 9 << 0 << QStringLiteral("Tracks: 9");
    QTest::newRow("not playing at 2:03 in track 4")
        << quint32(makeTmsf(4, 2, 3, 0)) << 9 << 0 << QStringLiteral("Track: 4      Time: 2:3");
    // With 1 instead of 2 for playing, this position would show track and time.
    QTest::newRow("Playing other than 1 counts as not playing")
        << quint32(makeTmsf(2, 0, 1, 0)) << 5 << 2 << QStringLiteral("Tracks: 5");
    // Read as signed bytes, the fields would come out as -1. Track and time appear although
    // nothing plays, because 255 seconds is past the limit of 2.
    QTest::newRow("fields are unsigned bytes") << quint32(makeTmsf(255, 255, 255, 255)) << 5 << 0
                                               << QStringLiteral("Track: 255      Time: 255:255");
}

void TestStatusText::text()
{
    QFETCH(quint32, position);
    QFETCH(int, tracks);
    QFETCH(int, playing);
    QFETCH(QString, expected);
    QCOMPARE(statusText(position, tracks, playing), expected);
}

void TestStatusText::countAskedAfreshForEachCheck()
{
    // The device is asked once per check; the text shows what the last check read.
    QList<int> answers {3, 1500, 7};
    int asked = 0;
    // value() returns 0 past the end of the list, so a call too many shows up in `asked` rather
    // than stopping the test.
    auto next = [&] { return answers.value(asked++); };
    // The first answer, 3, passes; the second, 1500, is above 1000 and ends the matter, so 7 is
    // never asked for.
    QCOMPARE(statusText(makeTmsf(1, 0, 0, 0), next, 0), QStringLiteral("Please Insert CD"));
    QCOMPARE(asked, 2);

    // The lambda holds references, so it sees the new list and the reset counter. All checks pass
    // this time, and the text shows the third answer.
    answers = {3, 5, 7};
    asked = 0;
    QCOMPARE(statusText(makeTmsf(1, 0, 0, 0), next, 0), QStringLiteral("Tracks: 7"));
    QCOMPARE(asked, 3);
}

void TestStatusText::trackText()
{
    // The leading :: is needed because the test method of the same name hides the free function.
    // Track 0 gets no special treatment.
    QCOMPARE(::trackText(0), QStringLiteral("Track: 0"));
    QCOMPARE(::trackText(12), QStringLiteral("Track: 12"));
}

void TestStatusText::titleToolTip_data()
{
    QTest::addColumn<DiscTitles>("titles");
    QTest::addColumn<int>("track");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("accurateRip");
    QTest::addColumn<QString>("tip");

    DiscTitles album;
    album.title = QStringLiteral("Morning Tones");
    album.performer = QStringLiteral("The Sine Waves");
    // Title, then performer. An empty performer falls back to the disc's, as the first row
    // expects.
    album.tracks[1] = {QStringLiteral("Dawn"), {}};
    album.tracks[2] = {QStringLiteral("Noon"), QStringLiteral("Guest")};
    DiscTitles tracksOnly;
    tracksOnly.tracks[1] = {QStringLiteral("Dawn"), {}};

    QTest::newRow("playing: the track, by the disc's performer")
        << album << 1 << true << QString() << QStringLiteral("1. Dawn - The Sine Waves");
    QTest::newRow("playing: the track's own performer")
        << album << 2 << true << QString() << QStringLiteral("2. Noon - Guest");
    // Track 3 has no entry in the album, so a numbered name stands in for its title.
    QTest::newRow("playing an untitled track")
        << album << 3 << true << QString() << QStringLiteral("3. Track 3 - The Sine Waves");
    QTest::newRow("stopped: the disc above the track")
        << album << 1 << false << QString()
        << QStringLiteral("Morning Tones - The Sine Waves\n1. Dawn - The Sine Waves");
    QTest::newRow("no disc title, no performer")
        << tracksOnly << 1 << false << QString() << QStringLiteral("1. Dawn");
    QTest::newRow("no titles: no tooltip") << DiscTitles {} << 1 << true << QString() << QString();
    QTest::newRow("no track") << album << 0 << false << QString()
                              << QStringLiteral("Morning Tones - The Sine Waves");

    // The track's AccurateRip line, once it has been played whole, comes last.
    const QString verified = QStringLiteral("AccurateRip: verified, confidence 12, offset +6");
    QTest::newRow("verified: under the track's title")
        << album << 1 << true << verified
        << QStringLiteral("1. Dawn - The Sine Waves\n") + verified;
    QTest::newRow("stopped: under the disc and the track")
        << album << 2 << false << verified
        << QStringLiteral("Morning Tones - The Sine Waves\n2. Noon - Guest\n") + verified;
    QTest::newRow("no titles: the AccurateRip line alone")
        << DiscTitles {} << 1 << true << QStringLiteral("AccurateRip: no match")
        << QStringLiteral("AccurateRip: no match");

    // Titles from outside: a tooltip that looks like markup would be drawn as markup.
    DiscTitles markup;
    markup.title = QStringLiteral("<b>Big</b>");
    markup.tracks[1] = {QStringLiteral("<img src=\"/dev/zero\">"), QStringLiteral("A & B")};
    // Escaped text is wrapped in qt tags and its lines are joined by a br tag, where plain
    // tooltips use a newline.
    QTest::newRow("markup is escaped, so it shows as written")
        << markup << 1 << false << QString()
        << QStringLiteral(
               "<qt>&lt;b&gt;Big&lt;/b&gt;<br>1. &lt;img src=&quot;/dev/zero&quot;&gt; - "
               "A &amp; B</qt>");
    QTest::newRow("markup: the AccurateRip line joins the escaped lines")
        << markup << 1 << true << QStringLiteral("AccurateRip: disc not in AccurateRip")
        << QStringLiteral("<qt>1. &lt;img src=&quot;/dev/zero&quot;&gt; - A &amp; B<br>"
                          "AccurateRip: disc not in AccurateRip</qt>");
    // The title holds a right-to-left override and a zero-width space, the performer a
    // left-to-right isolate. All three must vanish while the visible letters keep their order.
    DiscTitles turned;
    turned.tracks[1] = {QStringLiteral("\u202Egnp.exe\u200B"), QStringLiteral("\u2066Band")};
    QTest::newRow("format characters go")
        << turned << 1 << true << QString() << QStringLiteral("1. gnp.exe - Band");
    // The number and its dot and space take 3 characters, the separator 3 and the ellipsis 1.
    // Those 7 and the full title leave MaxShownLength - MaxTitleLength - 7 for the performer, so
    // the cut line is exactly MaxShownLength long, ellipsis included.
    DiscTitles longest;
    longest.tracks[1] = {QString(MaxTitleLength, u't'), QString(MaxTitleLength, u'p')};
    QTest::newRow("a line is cut for display")
        << longest << 1 << true << QString()
        << QStringLiteral("1. ") + QString(MaxTitleLength, u't') + QStringLiteral(" - ")
            + QString(MaxShownLength - MaxTitleLength - 7, u'p') + QStringLiteral("\u2026");
}

void TestStatusText::titleToolTip()
{
    // The names and types fetched must match the columns declared in titleToolTip_data.
    QFETCH(DiscTitles, titles);
    QFETCH(int, track);
    QFETCH(bool, playing);
    QFETCH(QString, accurateRip);
    QFETCH(QString, tip);
    QCOMPARE(::titleToolTip(titles, track, playing, accurateRip), tip);
}

// Only text is compared, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestStatusText)
#include "tst_statustext.moc"
