// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop's media controls show of a track.

#include "mprismetadata.h"

#include <QDBusObjectPath>
#include <QTest>

namespace {
// Tracks of 2 s, 4 s and 112 frames, numbered from 3 as a disc of a set may be: the track ids
// and numbers are the disc's own numbers, not positions.
const Toc Disc {{{3, 150, true}, {4, 300, true}, {5, 600, true}}, 712};

// The three tracks cover the three cases of title lookup: 3 has a title but no performer, 4 has
// both, and 5 has no entry at all.
DiscTitles titled()
{
    DiscTitles titles;
    titles.title = QStringLiteral("Morning Tones");
    titles.performer = QStringLiteral("The Sine Waves");
    titles.tracks.insert(3, {QStringLiteral("Dawn"), {}});
    titles.tracks.insert(4, {QStringLiteral("Café"), QStringLiteral("Guest")});
    return titles;
}

using Results = QMap<int, AccurateRipResult>;

// Wraps the text as a D-Bus object path rather than a string. The test compares metatypes, so a
// plain string with the same characters would fail.
QVariant path(const char *path)
{
    return QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(path)));
}
} // namespace

// Builds the metadata map for a disc position and compares it key by key, type by type, with the
// map a desktop client should receive. The second table runs the same function with AccurateRip
// results added and checks that at most the comment entry changes.
class TestMprisMetadata : public QObject
{
    Q_OBJECT

private slots:
    void metadata_data();
    void metadata();
    void accurateRipComment_data();
    void accurateRipComment();
};

void TestMprisMetadata::metadata_data()
{
    QTest::addColumn<Toc>("toc");
    QTest::addColumn<int>("trackIndex");
    QTest::addColumn<DiscTitles>("titles");
    QTest::addColumn<QVariantMap>("expected");

    // Without a current track the map holds this one id and nothing else, neither a length nor a
    // title.
    const QVariantMap noTrack {
        {"mpris:trackid", path("/org/mpris/MediaPlayer2/TrackList/NoTrack")}};
    // Titles are passed although there is no disc, to show that none of them reaches the map.
    QTest::newRow("no disc") << Toc {} << 0 << titled() << noTrack;
    // The disc's valid indexes are 0 to 2, so -1 and 3 are the nearest ones outside on either
    // side.
    QTest::newRow("before the first track") << Disc << -1 << DiscTitles {} << noTrack;
    QTest::newRow("past the last track") << Disc << 3 << DiscTitles {} << noTrack;

    // Index 0 is the track numbered 3. It runs from frame 150 to 300, and 150 frames at 75 a
    // second are 2 s, or 2,000,000 microseconds.
    QTest::newRow("untitled first track")
        << Disc << 0 << DiscTitles {}
        << QVariantMap {{"mpris:trackid", path("/org/mpris/MediaPlayer2/spindeck/track/3")},
               {"mpris:length", qlonglong(2'000'000)}, {"xesam:trackNumber", 3},
               {"xesam:title", "Track 3"}};
    // The last track has no successor to end it, so its length comes from the lead-out: 712 - 600
    // = 112 frames, and 112 / 75 s is 1,493,333 whole microseconds.
    QTest::newRow("untitled last track, up to the lead-out")
        << Disc << 2 << DiscTitles {}
        << QVariantMap {{"mpris:trackid", path("/org/mpris/MediaPlayer2/spindeck/track/5")},
               {"mpris:length", qlonglong(1'493'333)}, {"xesam:trackNumber", 5},
               {"xesam:title", "Track 5"}};
    QTest::newRow("titled track: the disc's performer")
        << Disc << 0 << titled()
        << QVariantMap {{"mpris:trackid", path("/org/mpris/MediaPlayer2/spindeck/track/3")},
               {"mpris:length", qlonglong(2'000'000)}, {"xesam:trackNumber", 3},
               {"xesam:title", "Dawn"}, {"xesam:album", "Morning Tones"},
               {"xesam:artist", QStringList {"The Sine Waves"}},
               {"xesam:albumArtist", QStringList {"The Sine Waves"}}};
    // The track's own performer replaces the disc's as artist, while the album artist stays the
    // disc's.
    QTest::newRow("titled track: its own performer")
        << Disc << 1 << titled()
        << QVariantMap {{"mpris:trackid", path("/org/mpris/MediaPlayer2/spindeck/track/4")},
               {"mpris:length", qlonglong(4'000'000)}, {"xesam:trackNumber", 4},
               {"xesam:title", "Café"}, {"xesam:album", "Morning Tones"},
               {"xesam:artist", QStringList {"Guest"}},
               {"xesam:albumArtist", QStringList {"The Sine Waves"}}};
    // Only the track title falls back to the number; album and artists still come from the disc's
    // titles.
    QTest::newRow("a track the titles leave out")
        << Disc << 2 << titled()
        << QVariantMap {{"mpris:trackid", path("/org/mpris/MediaPlayer2/spindeck/track/5")},
               {"mpris:length", qlonglong(1'493'333)}, {"xesam:trackNumber", 5},
               {"xesam:title", "Track 5"}, {"xesam:album", "Morning Tones"},
               {"xesam:artist", QStringList {"The Sine Waves"}},
               {"xesam:albumArtist", QStringList {"The Sine Waves"}}};

    // A compilation's second disc, looked up with its cover: each track keeps its own artist.
    DiscTitles ofASet = titled();
    ofASet.performer = QStringLiteral("Various Artists");
    ofASet.discNumber = 2;
    // The release id has no key in the expected map. As the key lists must be equal, setting it
    // may not add one.
    ofASet.release = QStringLiteral("0e0f6d36-0000-4000-8000-000000000000");
    // The space and the # are there for the URL: they must come out as %20 and %23, since a bare #
    // would start a fragment and cut the file name short.
    ofASet.coverFile = QStringLiteral("/home/ann/.cache/spindeck/covers/a b#1.png");
    QTest::newRow("a disc of a set, with its cover")
        << Disc << 1 << ofASet
        << QVariantMap {{"mpris:trackid", path("/org/mpris/MediaPlayer2/spindeck/track/4")},
               {"mpris:length", qlonglong(4'000'000)}, {"xesam:trackNumber", 4},
               {"xesam:title", "Café"}, {"xesam:album", "Morning Tones"},
               {"xesam:artist", QStringList {"Guest"}},
               {"xesam:albumArtist", QStringList {"Various Artists"}}, {"xesam:discNumber", 2},
               {"mpris:artUrl", "file:///home/ann/.cache/spindeck/covers/a%20b%231.png"}};

    // With no disc title and no disc performer, the album and album artist keys are left out
    // rather than sent empty.
    DiscTitles performersOnly;
    performersOnly.tracks.insert(3, {{}, QStringLiteral("Guest")});
    QTest::newRow("a performer without titles")
        << Disc << 0 << performersOnly
        << QVariantMap {{"mpris:trackid", path("/org/mpris/MediaPlayer2/spindeck/track/3")},
               {"mpris:length", qlonglong(2'000'000)}, {"xesam:trackNumber", 3},
               {"xesam:title", "Track 3"}, {"xesam:artist", QStringList {"Guest"}}};

    // The strings carry a right-to-left override, a zero width space and a left-to-right isolate.
    // These are invisible themselves but can reorder or disguise the text around them, so the
    // expected values hold only the visible characters.
    DiscTitles hostile;
    hostile.title = QStringLiteral("\u202Eevil\u200B");
    hostile.performer = QStringLiteral("Band\u2066");
    hostile.tracks.insert(3, {QStringLiteral("\u202Egnp.exe"), {}});
    QTest::newRow("format characters never reach the bus")
        << Disc << 0 << hostile
        << QVariantMap {{"mpris:trackid", path("/org/mpris/MediaPlayer2/spindeck/track/3")},
               {"mpris:length", qlonglong(2'000'000)}, {"xesam:trackNumber", 3},
               {"xesam:title", "gnp.exe"}, {"xesam:album", "evil"},
               {"xesam:artist", QStringList {"Band"}}, {"xesam:albumArtist", QStringList {"Band"}}};
}

void TestMprisMetadata::metadata()
{
    QFETCH(Toc, toc);
    QFETCH(int, trackIndex);
    QFETCH(DiscTitles, titles);
    QFETCH(QVariantMap, expected);
    const QVariantMap metadata = mprisMetadata(toc, trackIndex, titles, {});
    // The loop below visits only the expected keys, so this comparison is what catches a surplus
    // one. QMap returns its keys sorted, which makes the order of insertion irrelevant.
    QCOMPARE(metadata.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // The types matter as much as the values: D-Bus clients read x, i, o and as.
        QCOMPARE(metadata.value(it.key()).metaType(), it.value().metaType());
        // QVariant's == can convert between number types, so on its own it would accept an int for
        // a qlonglong. The key is printed on failure because the loop has no row name of its own.
        QVERIFY2(metadata.value(it.key()) == it.value(), qPrintable(it.key()));
    }
}

void TestMprisMetadata::accurateRipComment_data()
{
    using Verdict = AccurateRipResult::Verdict;
    QTest::addColumn<int>("trackIndex");
    QTest::addColumn<Results>("results");
    QTest::addColumn<QStringList>("comment"); // empty: no xesam:comment

    const AccurateRipResult verified {Verdict::Verified, 12, -6};
    QTest::newRow("no result") << 0 << Results {} << QStringList {};
    // A default result is present for the track but has no verdict to tell, so it must act like no
    // result at all.
    QTest::newRow("not played whole yet")
        << 0 << Results {{3, AccurateRipResult {}}} << QStringList {};
    QTest::newRow("verified") << 1 << Results {{4, verified}}
                              << QStringList {"AccurateRip: verified, confidence 12, offset -6"};
    QTest::newRow("no match") << 2 << Results {{5, {Verdict::NoMatch, 0, 0}}}
                              << QStringList {"AccurateRip: no match"};
    QTest::newRow("disc not in the database")
        << 0 << Results {{3, {Verdict::NotInDatabase, 0, 0}}}
        << QStringList {"AccurateRip: disc not in AccurateRip"};
    // The results go by the disc's track numbers, which here start at 3.
    QTest::newRow("another track's result")
        << 0 << Results {{0, verified}, {1, verified}, {4, verified}} << QStringList {};
    // Index 3 lies past the last track. A result for number 6 is supplied so that counting on from
    // track 5 would find one and be noticed.
    QTest::newRow("off the disc: NoTrack alone")
        << 3 << Results {{3, verified}, {4, verified}, {5, verified}, {6, verified}}
        << QStringList {};
}

void TestMprisMetadata::accurateRipComment()
{
    QFETCH(int, trackIndex);
    QFETCH(Results, results);
    QFETCH(QStringList, comment);
    const QVariantMap metadata = mprisMetadata(Disc, trackIndex, titled(), results);
    // The same call without results is the baseline, so this test need not repeat the values the
    // other table checks.
    const QVariantMap without = mprisMetadata(Disc, trackIndex, titled(), {});
    // Comparing whole maps shows that the key itself is absent, not merely that its list is empty.
    if (comment.isEmpty()) {
        QCOMPARE(metadata, without);
        return;
    }
    // MPRIS gives xesam:comment as a list of strings (as): the one line, and nothing else moves.
    QCOMPARE(metadata.value("xesam:comment").metaType(), QMetaType::fromType<QStringList>());
    QCOMPARE(metadata.value("xesam:comment").toStringList(), comment);
    // With the comment taken out of a copy, what remains must equal the baseline exactly.
    QVariantMap rest = metadata;
    rest.remove("xesam:comment");
    QCOMPARE(rest, without);
}

QTEST_APPLESS_MAIN(TestMprisMetadata)
#include "tst_mprismetadata.moc"
