// SPDX-License-Identifier: GPL-3.0-or-later
// The AccurateRip disc IDs and the entry's address, by table: discs whose IDs rippers have
// published (audio discs, enhanced discs with their data session, a mixed-mode disc), written
// out from their track lengths; and TOCs no disc can have.

#include "accurateripdiscid.h"

#include <QTest>

Q_DECLARE_METATYPE(Toc)

namespace {
/// An audio disc from its tracks' lengths in frames, the first after `pregap` frames; with
/// `dataFrames`, an enhanced disc whose data session follows the audio's session gap.
Toc discOf(const QList<int> &lengths, int pregap = 0, int dataFrames = 0)
{
    Toc toc;
    int start = pregap;
    for (const int length : lengths) {
        toc.tracks.append({int(toc.tracks.size()) + 1, start, true});
        start += length;
    }
    if (dataFrames > 0) {
        start += SessionGapFrames;
        toc.tracks.append({int(toc.tracks.size()) + 1, start, false, false, 2});
        start += dataFrames;
    }
    toc.leadOut = start;
    return toc;
}

/// A disc from its tracks' addresses counted from the lead-in, as disc ID tools list them; the
/// first track is data.
Toc mixedModeOf(const QList<int> &addresses, int leadOutAddress)
{
    Toc toc;
    for (const int address : addresses)
        toc.tracks.append({int(toc.tracks.size()) + 1, address - 150, !toc.tracks.isEmpty()});
    toc.leadOut = leadOutAddress - 150;
    return toc;
}

QString printed(const AccurateRipDiscId &id)
{
    return QString::asprintf("%03d-%08x-%08x-%08x", id.audioTracks, id.id1, id.id2, id.freeDb);
}
} // namespace

class TestAccurateRipDiscId : public QObject
{
    Q_OBJECT

private slots:
    void discId_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QString>("expected");

        QTest::newRow("three tracks")
            << discOf({75258, 54815, 205880}) << QStringLiteral("003-00084264-001cc184-19117f03");
        QTest::newRow("one track")
            << discOf({279037}) << QStringLiteral("001-000441fd-000883fb-020e8801");
        QTest::newRow("first track after a pregap") << discOf(
            {107450, 71470, 105737, 71600}, 33) << QStringLiteral("004-000e26d9-00380804-3e128e04");
        QTest::newRow("one track after a pregap")
            << discOf({143963}, 32) << QStringLiteral("001-0002329b-00046516-02077f01");
        QTest::newRow("fourteen tracks after a long hidden track") << discOf(
            {14765, 14932, 12508, 525, 20937, 6025, 19753, 35570, 17777, 15258, 23515, 18512, 26168,
                13440},
            12375) << QStringLiteral("014-001ba337-01281b14-cf0c7b0e");
        // The data track counts in the freedb ID only; the lead-out is the disc's own.
        QTest::newRow("enhanced, ten audio tracks") << discOf(
            {12617, 27720, 22738, 30185, 24705, 33750, 32475, 30920, 32195, 22880}, 0,
            52066) << QStringLiteral("010-00164419-00b9f6e2-9e11600b");
        QTest::newRow("enhanced, one audio track")
            << discOf({90778}, 0, 164721) << QStringLiteral("001-00041293-00082527-100de602");
        // The data track first: left out of both AccurateRip IDs and of the track count.
        QTest::newRow("mixed mode") << mixedModeOf(
            {150, 66728, 76502, 85963, 93760, 104048, 116066, 124743, 134206, 142916, 151852,
                160720, 169425, 178731, 188459, 196711, 206354, 214845, 223686, 225746, 226384,
                232668, 239447, 239931, 244989, 254264, 260066, 261222, 261674},
            261976) << QStringLiteral("028-00517a54-05a845d2-af0da31d");
    }
    void discId()
    {
        QFETCH(Toc, toc);
        QFETCH(QString, expected);
        const AccurateRipDiscId id = accurateRipDiscId(toc);
        QCOMPARE(printed(id), expected);
        QCOMPARE(freeDbDiscId(toc), id.freeDb);
        QCOMPARE(accurateRipFileName(id), QStringLiteral("dBAR-%1.bin").arg(expected));
    }

    void noDisc_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::newRow("empty") << Toc {};
        QTest::newRow("data only") << Toc {{{1, 0, false}}, 30000};
        QTest::newRow("starts not rising") << discOf({9000, -1000, 5000});
        QTest::newRow("lead-out before the last start") << Toc {{{1, 0}, {2, 9000}}, 8000};
        QTest::newRow("negative start") << Toc {{{1, -10}, {2, 9000}}, 20000};
        QTest::newRow("track numbers with a gap") << Toc {{{1, 0}, {3, 9000}}, 20000};
        QTest::newRow("start far past any disc") << Toc {{{1, 0}, {2, 2000000000}}, 2000000100};
    }
    void noDisc()
    {
        QFETCH(Toc, toc);
        const AccurateRipDiscId id = accurateRipDiscId(toc);
        QVERIFY(!id.isValid());
        QCOMPARE(accurateRipFileName(id), QString());
        QVERIFY(accurateRipUrl(QUrl(QStringLiteral("http://www.accuraterip.com")), id).isEmpty());
    }

    void url_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        const QString path
            = QStringLiteral("/accuraterip/9/1/4/dBAR-010-00164419-00b9f6e2-9e11600b.bin");
        QTest::newRow("default server") << QStringLiteral("http://www.accuraterip.com")
                                        << QStringLiteral("http://www.accuraterip.com") + path;
        QTest::newRow("a mirror under a path, with a slash")
            << QStringLiteral("http://127.0.0.1:8080/mirror/")
            << QStringLiteral("http://127.0.0.1:8080/mirror") + path;
        QTest::newRow("query and fragment dropped") << QStringLiteral("https://example.org/?a=b#c")
                                                    << QStringLiteral("https://example.org") + path;
    }
    void url()
    {
        QFETCH(QString, server);
        QFETCH(QString, expected);
        const AccurateRipDiscId id = accurateRipDiscId(discOf(
            {12617, 27720, 22738, 30185, 24705, 33750, 32475, 30920, 32195, 22880}, 0, 52066));
        QCOMPARE(accurateRipUrl(QUrl(server), id).toString(), expected);
    }
};

QTEST_APPLESS_MAIN(TestAccurateRipDiscId)
#include "tst_accurateripdiscid.moc"
