// SPDX-License-Identifier: GPL-3.0-or-later
#include "discidresponse.h"
#include "disctitles.h"
#include "lookupanswer.h"
#include "titlesformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

Q_DECLARE_METATYPE(Toc)
Q_DECLARE_METATYPE(LookupAnswer::Kind)

namespace {
constexpr int S = FramesPerSecond;
const QString Disc = QStringLiteral("lwHl8fGzJyLXQR33ug60E8jhf4k-");
const QString OtherDisc = QStringLiteral("xKqlw2fCeZ.6vB0X5iMbmzbw2S4-");

// Three audio tracks of 60, 75 and 90 seconds.
Toc audioDisc()
{
    return {{{1, 0, true}, {2, 60 * S, true}, {3, 135 * S, true}}, 225 * S};
}

// Two audio tracks of 60 and 75 seconds as the disc ID sees them, then a data session.
Toc enhancedDisc()
{
    return {{{1, 0, true}, {2, 60 * S, true}, {3, 135 * S + 11400, false}}, 400 * S};
}

// A data track, then three audio tracks of 60, 75 and 90 seconds.
Toc mixedDisc()
{
    return {{{1, 0, false}, {2, 30 * S, true}, {3, 90 * S, true}, {4, 165 * S, true}}, 255 * S};
}

QJsonArray credit(const QString &name, const QString &joinPhrase = {})
{
    return {QJsonObject {{QStringLiteral("name"), name}, {QStringLiteral("joinphrase"), joinPhrase},
        {QStringLiteral("artist"),
            QJsonObject {{QStringLiteral("name"), name}, {QStringLiteral("sort-name"), name}}}}};
}

QJsonObject track(int position, const QString &title, int lengthMs)
{
    return {{QStringLiteral("number"), QString::number(position)},
        {QStringLiteral("position"), position}, {QStringLiteral("title"), title},
        {QStringLiteral("length"), lengthMs},
        {QStringLiteral("recording"),
            QJsonObject {{QStringLiteral("title"), title}, {QStringLiteral("length"), lengthMs}}}};
}

// A medium with the given disc IDs and tracks named prefix 1, prefix 2... of these lengths.
QJsonObject medium(const QStringList &discIds, const QString &prefix, const QList<int> &lengthsMs)
{
    QJsonArray discs;
    for (const QString &id : discIds)
        discs.append(QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("sectors"), 16875}});
    QJsonArray tracks;
    for (int i = 0; i < lengthsMs.size(); ++i)
        tracks.append(track(i + 1, prefix + u' ' + QString::number(i + 1), lengthsMs[i]));
    return {{QStringLiteral("position"), 1}, {QStringLiteral("format"), u"CD"_qs},
        {QStringLiteral("discs"), discs}, {QStringLiteral("track-count"), int(lengthsMs.size())},
        {QStringLiteral("tracks"), tracks}};
}

const QString ReleaseId = QStringLiteral("0e0f6d36-0000-4000-8000-000000000000");

QJsonObject release(const QString &title, const QString &artist, const QJsonArray &media)
{
    return {{QStringLiteral("id"), ReleaseId}, {QStringLiteral("title"), title},
        {QStringLiteral("status"), u"Official"_qs},
        {QStringLiteral("artist-credit"), credit(artist)}, {QStringLiteral("media"), media}};
}

QByteArray answer(const QJsonArray &releases)
{
    const QJsonObject root {{QStringLiteral("id"), Disc}, {QStringLiteral("sectors"), 16875},
        {QStringLiteral("releases"), releases}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

const QList<int> DiscLengths {60000, 75000, 90000};

// A compilation's edition: its second medium holds the disc when `fits`, a shorter one when not.
QJsonObject edition(const QString &title, const QString &id, const QJsonObject &facts, bool fits,
    const QJsonValue &position = 2)
{
    QJsonObject second = medium({Disc}, title, fits ? DiscLengths : QList<int> {1000, 2000, 3000});
    second.insert(u"position", position);
    QJsonObject object = release(title, "Various Artists",
        {medium({OtherDisc}, "First", DiscLengths) /* position 1 */, second});
    object.insert(u"id", id);
    for (auto it = facts.begin(); it != facts.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The titles of a release named `title` by `artist` whose tracks are named prefix 1, 2...
DiscTitles named(
    const QString &title, const QString &artist, const QString &prefix, const QList<int> &numbers)
{
    DiscTitles titles {title, artist, {}};
    titles.discNumber = 1;
    titles.release = ReleaseId;
    for (int i = 0; i < numbers.size(); ++i)
        titles.tracks.insert(numbers[i], {prefix + u' ' + QString::number(i + 1), QString()});
    return titles;
}
} // namespace

class TestDiscIdResponse : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<DiscTitles>("expected");
        QTest::addColumn<bool>("fails");

        const QList<int> all {1, 2, 3};
        const QJsonObject good = release("Album", "Artist", {medium({Disc}, "Song", DiscLengths)});

        QTest::newRow("one release")
            << answer({good}) << audioDisc() << named("Album", "Artist", "Song", all) << false;

        {
            QJsonObject credited = good;
            QJsonArray joined = credit("Alpha", " & ");
            joined.append(credit("Beta").first());
            credited.insert(u"artist-credit", joined);
            QJsonObject media = credited.value(u"media").toArray().first().toObject();
            QJsonArray tracks = media.value(u"tracks").toArray();
            QJsonObject first = tracks[0].toObject();
            first.insert(u"artist-credit", credit("Gamma", " feat. ") + credit("Delta").first());
            tracks[0] = first;
            QJsonObject second = tracks[1].toObject();
            second.remove(u"title");
            QJsonObject recording {{QStringLiteral("title"), u"Recorded"_qs},
                {QStringLiteral("artist-credit"), credit("Eps")}};
            second.insert(u"recording", recording);
            tracks[1] = second;
            media.insert(u"tracks", tracks);
            credited.insert(u"media", QJsonArray {media});
            DiscTitles expected = discTitles("Album", "Alpha & Beta",
                {{1, {"Song 1", "Gamma feat. Delta"}}, {2, {"Recorded", "Eps"}},
                    {3, {"Song 3", ""}}});
            expected.discNumber = 1;
            expected.release = ReleaseId;
            QTest::newRow("credits joined; a track without title or credit takes its recording's")
                << answer({credited}) << audioDisc() << expected << false;
        }

        QTest::newRow("a medium of another track count loses")
            << answer({release("Four", "A", {medium({Disc}, "Four", {60000, 75000, 90000, 1000})}),
                   good})
            << audioDisc() << named("Album", "Artist", "Song", all) << false;

        QTest::newRow("a medium of other lengths loses; a few seconds off still match")
            << answer({release("Longer", "A", {medium({Disc}, "Long", {60000, 105000, 90000})}),
                   release("Close", "B", {medium({Disc}, "Close", {58000, 79000, 90500})})})
            << audioDisc() << named("Close", "B", "Close", all) << false;

        QTest::newRow("a release without the disc is passed over")
            << answer({release("Other", "A", {medium({OtherDisc}, "Other", DiscLengths)}), good})
            << audioDisc() << named("Album", "Artist", "Song", all) << false;

        QTest::newRow("none matches: the first with the disc, its extra track dropped")
            << answer({release("Other", "A", {medium({OtherDisc}, "Other", DiscLengths)}),
                   release("Four", "B", {medium({Disc}, "Four", {1000, 2000, 3000, 4000})}),
                   release("Two", "C", {medium({Disc}, "Two", {60000, 75000})})})
            << audioDisc() << named("Four", "B", "Four", all) << false;

        QTest::newRow("fewer tracks than the disc: the first tracks get titles")
            << answer({release("Two", "C", {medium({Disc}, "Two", {60000, 75000})})}) << audioDisc()
            << named("Two", "C", "Two", {1, 2}) << false;

        QTest::newRow("the medium that holds the disc, of several")
            << answer({release("Set", "D",
                   {medium({OtherDisc}, "Disc one", DiscLengths),
                       medium({OtherDisc, Disc}, "Disc two", DiscLengths)})})
            << audioDisc() << named("Set", "D", "Disc two", all) << false;

        {
            QJsonObject unknownLengths = medium({Disc}, "Unknown", DiscLengths);
            QJsonArray tracks;
            for (const auto &value : unknownLengths.value(u"tracks").toArray()) {
                QJsonObject object = value.toObject();
                object.insert(u"length", 1e300);
                object.insert(u"recording", QJsonObject {{QStringLiteral("length"), -5000}});
                tracks.append(object);
            }
            unknownLengths.insert(u"tracks", tracks);
            QTest::newRow("lengths that make no sense count as unknown, not against")
                << answer({release("Unknown", "E", {unknownLengths}), good}) << audioDisc()
                << named("Unknown", "E", "Unknown", all) << false;
        }

        QTest::newRow("enhanced CD: lengths end before the data session")
            << answer({release("Unadjusted", "A", {medium({Disc}, "U", {60000, 75000 + 152000})}),
                   release("Enhanced", "B", {medium({Disc}, "E", {60000, 75000})})})
            << enhancedDisc() << named("Enhanced", "B", "E", {1, 2}) << false;

        QTest::newRow("mixed mode: titles go to the audio tracks' numbers")
            << answer({good}) << mixedDisc() << named("Album", "Artist", "Song", {2, 3, 4})
            << false;

        QTest::newRow("no release holds the disc")
            << answer({release("Other", "A", {medium({OtherDisc}, "Other", DiscLengths)})})
            << audioDisc() << DiscTitles {} << false;
        QTest::newRow("no releases") << answer({}) << audioDisc() << DiscTitles {} << false;

        // Hostile or broken answers.
        QTest::newRow("an HTML error page") << QByteArray("<html><body>Bad Gateway</body></html>")
                                            << audioDisc() << DiscTitles {} << true;
        QTest::newRow("cut off") << answer({good}).chopped(40) << audioDisc() << DiscTitles {}
                                 << true;
        QTest::newRow("empty body") << QByteArray() << audioDisc() << DiscTitles {} << true;
        QTest::newRow("a list at the top")
            << QByteArray("[1,2,3]") << audioDisc() << DiscTitles {} << true;
        QTest::newRow("an error object")
            << QByteArray(R"({"error":"Not Found","help":"For usage, please see: ..."})")
            << audioDisc() << DiscTitles {} << true;
        QTest::newRow("releases is no list")
            << QByteArray(R"({"releases":{"title":"x"}})") << audioDisc() << DiscTitles {} << true;
        QTest::newRow("nested a hundred thousand deep")
            << QByteArray(100000, '[') + QByteArray(100000, ']') << audioDisc() << DiscTitles {}
            << true;
        QTest::newRow("nested deep inside a release") << QByteArray(R"({"releases":[{"title":)")
                + QByteArray(100000, '[') + QByteArray(100000, ']') + QByteArray("}]}")
                                                      << audioDisc() << DiscTitles {} << true;
        QTest::newRow("over 2 MiB") << answer({good}) + QByteArray(MaxResponseSize, ' ')
                                    << audioDisc() << DiscTitles {} << true;

        // One line per raw string: moc cannot read raw strings that span lines, nor ones that
        // end in a quote; the disc ID goes in for DISC afterwards.
        const QByteArray wrongTypes
            = QByteArray(R"({"releases": [42, null, "x", [],)"
                         R"({"title": 7, "artist-credit": {"name": "x"},)"
                         R"("media": ["m", {"discs": {"id": "DISC"}},)"
                         R"({"discs": [7, {"id": 5}, {"id": "DISC"}], "track-count": "3",)"
                         R"("tracks": [5, {"title": ["x"], "length": "60000", "recording": "r"},)"
                         R"({"title": "Kept", "length": 1e300, "artist-credit":)"
                         R"([1, {"name": 5}, {"name": "Named", "joinphrase": 9}]}]}]}]})")
                  .replace("DISC", Disc.toLatin1());
        QTest::newRow("values of the wrong type count as missing")
            << wrongTypes << audioDisc() << discTitles("", "", {{3, {"Kept", "Named"}}}) << false;

        const QString longText(100000, u'x');
        DiscTitles cut = discTitles(longText.left(MaxTitleLength), longText.left(MaxTitleLength),
            {{1, {longText.left(MaxTitleLength), ""}}, {2, {longText.left(MaxTitleLength), ""}},
                {3, {longText.left(MaxTitleLength), ""}}});
        cut.discNumber = 1;
        cut.release = ReleaseId;
        QTest::newRow("overlong texts are cut")
            << answer({release(longText, longText, {medium({Disc}, longText, DiscLengths)})})
            << audioDisc() << cut << false;

        QTest::newRow("control characters and lone surrogates go")
            << QByteArray("{\"releases\":[{\"title\":\"Al\\u0000bu\\u0007m\\u001b[31m\","
                          "\"artist-credit\":[{\"name\":\"Line\\nBreak\\tand\\u2028more  \"}],"
                          "\"media\":[{\"discs\":[{\"id\":\"DISC\"}],\"tracks\":[{\"title\":"
                          "\"\\ud800lone \\ud83c\\udfb5 pair\\udc00\"}]}]}]}")
                   .replace("DISC", Disc.toLatin1())
            << audioDisc()
            << discTitles(
                   "Album[31m", "Line Break and more", {{1, {u"lone \U0001F3B5 pair"_qs, ""}}})
            << false;
    }
    void parse()
    {
        QFETCH(QByteArray, json);
        QFETCH(Toc, toc);
        QFETCH(DiscTitles, expected);
        QFETCH(bool, fails);
        QString error = QStringLiteral("left over");
        QCOMPARE(parseDiscIdResponse(json, Disc, toc, &error), expected);
        QCOMPARE(!error.isEmpty(), fails);
    }

    // The edition taken and what of it is kept: its ID and the disc's place in it.
    void chosenEdition_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("territory");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("release");
        QTest::addColumn<int>("discNumber");

        const QString uk = QStringLiteral("11111111-1111-4111-8111-111111111111");
        const QString fr = QStringLiteral("22222222-2222-4222-8222-222222222222");
        const QJsonObject ukFacts {{QStringLiteral("country"), u"GB"_qs},
            {QStringLiteral("date"), u"1999-03-01"_qs}, {QStringLiteral("status"), u"Official"_qs}};
        const QJsonObject frFacts {{QStringLiteral("country"), u"FR"_qs},
            {QStringLiteral("date"), u"2001"_qs}, {QStringLiteral("status"), u"Official"_qs}};
        const QByteArray both
            = answer({edition("Hits", uk, ukFacts, true), edition("Tubes", fr, frFacts, true)});
        QTest::newRow("the user's country") << both << u"FR"_qs << u"Tubes"_qs << fr << 2;
        QTest::newRow("elsewhere, the earliest official")
            << both << u"DE"_qs << u"Hits"_qs << uk << 2;
        QTest::newRow("no country known") << both << QString() << u"Hits"_qs << uk << 2;

        const QJsonObject byEvent {{QStringLiteral("status"), u"Official"_qs},
            {QStringLiteral("release-events"),
                QJsonArray {QJsonObject {{QStringLiteral("date"), u"2003-05"_qs},
                    {QStringLiteral("area"),
                        QJsonObject {{QStringLiteral("iso-3166-1-codes"),
                            QJsonArray {u"BE"_qs, u"FR"_qs}}}}}}}};
        QTest::newRow("the country of a release event")
            << answer({edition("Hits", uk, ukFacts, true), edition("Tubes", fr, byEvent, true)})
            << u"FR"_qs << u"Tubes"_qs << fr << 2;
        QTest::newRow("the user's country, but not the disc's track lengths")
            << answer({edition("Hits", uk, ukFacts, true), edition("Tubes", fr, frFacts, false)})
            << u"FR"_qs << u"Hits"_qs << uk << 2;
        QTest::newRow("an ID that is no MusicBrainz ID is left out")
            << answer({edition("Hits", u"../../../.bashrc"_qs, ukFacts, true)}) << u"GB"_qs
            << u"Hits"_qs << QString() << 2;
        QTest::newRow("a disc number out of reason is left out")
            << answer({edition("Hits", uk, ukFacts, true, 1e12)}) << u"GB"_qs << u"Hits"_qs << uk
            << 0;
        QTest::newRow("a disc number that is text is left out")
            << answer({edition("Hits", uk, ukFacts, true, u"2"_qs)}) << u"GB"_qs << u"Hits"_qs << uk
            << 0;
    }
    void chosenEdition()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, territory);
        QFETCH(QString, title);
        QFETCH(QString, release);
        QFETCH(int, discNumber);
        QString error;
        const DiscTitles titles = parseDiscIdResponse(json, Disc, audioDisc(), &error, territory);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(titles.title, title);
        QCOMPARE(titles.performer, u"Various Artists"_qs);
        QCOMPARE(titles.tracks.value(1).title, title + u" 1"_qs);
        QCOMPARE(titles.release, release);
        QCOMPARE(titles.discNumber, discNumber);
    }

    void cleanText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clean");
        const QString x255(255, u'x');
        QTest::newRow("plain") << QStringLiteral("Song") << QStringLiteral("Song");
        QTest::newRow("a cut would split a surrogate pair")
            << x255 + u"\U0001F3B5\U0001F3B5"_qs << x255;
        QTest::newRow("a cut after a space leaves no trailing space") << x255 + u"  yz"_qs << x255;
        QTest::newRow("only controls") << QStringLiteral("\x01\x02\r\n") << QString();
    }
    void cleanText()
    {
        QFETCH(QString, text);
        QFETCH(QString, clean);
        QCOMPARE(cleanTitleText(text), clean);
    }

    void interpret_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("transportError");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<LookupAnswer::Kind>("kind");

        const QByteArray found
            = answer({release("Album", "Artist", {medium({Disc}, "S", DiscLengths)})});
        const QByteArray notFound = R"({"error":"Not Found","help":"For usage, please see: ..."})";
        QTest::newRow("200 with the disc") << 200 << QString() << found << LookupAnswer::Titles;
        QTest::newRow("200 without it") << 200 << QString() << answer({}) << LookupAnswer::NotFound;
        QTest::newRow("404") << 404 << QString() << notFound << LookupAnswer::NotFound;
        QTest::newRow("503") << 503 << QString() << QByteArray("busy") << LookupAnswer::Retry;
        QTest::newRow("502") << 502 << QString() << QByteArray() << LookupAnswer::Retry;
        QTest::newRow("429") << 429 << QString() << QByteArray() << LookupAnswer::Retry;
        QTest::newRow("refused") << 0 << QStringLiteral("Connection refused") << QByteArray()
                                 << LookupAnswer::Retry;
        QTest::newRow("cut off after the headers")
            << 200 << QStringLiteral("timed out") << found.left(20) << LookupAnswer::Retry;
        QTest::newRow("200 malformed")
            << 200 << QString() << QByteArray("{\"releases\":") << LookupAnswer::Failed;
        QTest::newRow("400") << 400 << QString() << notFound << LookupAnswer::Failed;
        QTest::newRow("500") << 500 << QString() << QByteArray() << LookupAnswer::Failed;
    }
    void interpret()
    {
        QFETCH(int, status);
        QFETCH(QString, transportError);
        QFETCH(QByteArray, body);
        QFETCH(LookupAnswer::Kind, kind);
        const LookupAnswer answer
            = interpretAnswer({status, body, transportError}, Disc, audioDisc());
        QCOMPARE(answer.kind, kind);
        const bool failed = kind == LookupAnswer::Retry || kind == LookupAnswer::Failed;
        QCOMPARE(!answer.error.isEmpty(), failed);
        QCOMPARE(answer.titles.isEmpty(), kind != LookupAnswer::Titles);
    }
};

QTEST_GUILESS_MAIN(TestDiscIdResponse)
#include "tst_discidresponse.moc"
