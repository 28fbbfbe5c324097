// SPDX-License-Identifier: GPL-3.0-or-later
#include "musicbrainzdiscid.h"

#include <QCryptographicHash>
#include <QTest>

// Checks the disc ID worked out from a Toc, the test for the form of such an ID, and the lengths
// of the audio tracks. Most expected IDs come from referenceDiscId, a second calculation that is
// itself held against one published ID. Positions are sectors counted from 0, and data tracks
// count neither for the ID nor for the lengths. A table of contents that breaks a rule must give
// an empty ID.
Q_DECLARE_METATYPE(Toc)

namespace {
constexpr int S = FramesPerSecond;

// The disc ID as MusicBrainz documents it, written out apart from libdiscid: SHA-1 over the
// first and last track numbers as two hex digits each and then 100 frame offsets (the lead-out
// first, then tracks 1 to 99, zero where there is none, all counted from the lead-in, 150
// frames before sector 0) as eight hex digits each; the digest in base64 with `.`, `_` and `-`
// in place of `+`, `/` and `=`.
QString referenceDiscId(int first, int last, const QList<int> &trackSectors, int leadOutSector)
{
    QList<int> offsets(100, 0);
    offsets[0] = leadOutSector + 150;
    // Slots go by track number: for tracks 2 and 3 at 30000 and 50000, slot 1 stays 0, slot 2 gets
    // 30150 and slot 3 gets 50150.
    for (int i = 0; i < trackSectors.size(); ++i)
        offsets[first + i] = trackSectors[i] + 150;
    // Track 1 is padded to 01, and track 99 becomes 63.
    QByteArray text = QByteArray::number(first, 16).rightJustified(2, '0')
        + QByteArray::number(last, 16).rightJustified(2, '0');
    for (const int offset : offsets)
        text += QByteArray::number(offset, 16).rightJustified(8, '0');
    // QByteArray::number writes lower-case hex digits. The hash covers the characters themselves,
    // so without toUpper the ID would differ.
    const QByteArray digest = QCryptographicHash::hash(text.toUpper(), QCryptographicHash::Sha1);
    // A digest of 20 bytes gives 28 base64 characters, the last of them one padding sign, which is
    // why these IDs end in a hyphen.
    return QString::fromLatin1(
        digest.toBase64().replace('+', '.').replace('/', '_').replace('=', '-'));
}

// Numbers the tracks from 1 without gaps and marks them all as audio.
Toc audioToc(const QList<int> &starts, int leadOut)
{
    Toc toc;
    for (int i = 0; i < starts.size(); ++i)
        toc.tracks.append({i + 1, starts[i], true});
    toc.leadOut = leadOut;
    return toc;
}

// The six-track disc that MusicBrainz's "Disc ID Calculation" page works through.
const QList<int> DocumentedStarts {0, 15213, 32164, 46442, 63264, 80339};
constexpr int DocumentedLeadOut = 95312;
} // namespace

class TestMusicBrainzDiscId : public QObject
{
    Q_OBJECT

private slots:
    // Ties the reference to a known answer; the expectations it supplies below mean little if this
    // fails.
    void referenceMatchesTheDocumentedExample()
    {
        QCOMPARE(referenceDiscId(1, 6, DocumentedStarts, DocumentedLeadOut),
            QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-"));
    }

    void discId_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QString>("expected");

        QTest::newRow("documented example") << audioToc(DocumentedStarts, DocumentedLeadOut)
                                            << QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
        QTest::newRow("one track") << audioToc({0}, 200 * S) << referenceDiscId(1, 1, {0}, 200 * S);
        // The first start of 183 is kept, not moved to 0: it enters the hash as 333.
        QTest::newRow("first track after a hidden pregap")
            << audioToc({183, 30 * S}, 60 * S) << referenceDiscId(1, 2, {183, 30 * S}, 60 * S);

        QList<int> starts;
        for (int i = 0; i < 99; ++i)
            starts.append(i * 30 * S);
        QTest::newRow("99 tracks")
            << audioToc(starts, 99 * 30 * S) << referenceDiscId(1, 99, starts, 99 * 30 * S);

        // Enhanced CD: the audio ends 11,400 frames before the data track, not at the lead-out.
        Toc enhanced = audioToc({0, 20000, 40000}, 0);
        // The ID must use 70000 - 11400 = 58600 as the lead-out and 3 as the last track; the
        // disc's own 150000 plays no part.
        enhanced.tracks.append({4, 70000, false});
        enhanced.leadOut = 150000;
        QTest::newRow("enhanced CD")
            << enhanced << referenceDiscId(1, 3, {0, 20000, 40000}, 70000 - 11400);

        // Mixed mode: the data track 1 is left out; the audio starts with track 2.
        const Toc mixed {{{1, 0, false}, {2, 30000, true}, {3, 50000, true}}, 80000};
        QTest::newRow("mixed mode") << mixed << referenceDiscId(2, 3, {30000, 50000}, 80000);

        // Joins both cases: track 1 is dropped, and the audio ends at 80000 - 11400 = 68600.
        const Toc both {
            {{1, 0, false}, {2, 30000, true}, {3, 50000, true}, {4, 80000, false}}, 120000};
        QTest::newRow("data before and after")
            << both << referenceDiscId(2, 3, {30000, 50000}, 80000 - 11400);

        QTest::newRow("empty TOC") << Toc {} << QString();
        QTest::newRow("data only") << Toc {{{1, 0, false}}, 30000} << QString();
        QTest::newRow("starts not rising") << audioToc({0, 9000, 8000}, 20000) << QString();
        QTest::newRow("lead-out before the last start") << audioToc({0, 9000}, 8000) << QString();
        QTest::newRow("negative start") << audioToc({-10, 9000}, 20000) << QString();
        // This start fits in an int and the starts do rise, so it takes an upper bound to turn it
        // down.
        QTest::newRow("start far past any disc")
            << audioToc({0, 2000000000}, 2000000100) << QString();
        QTest::newRow("track number over 99")
            << Toc {{{99, 0, true}, {100, 9000, true}}, 20000} << QString();
        QTest::newRow("track numbers with a gap")
            << Toc {{{1, 0, true}, {3, 9000, true}}, 20000} << QString();
        // 5000 - 11400 is -6400, so the audio would end before it began.
        QTest::newRow("data track too close after the audio")
            << Toc {{{1, 0, true}, {2, 5000, false}}, 90000} << QString();
    }
    void discId()
    {
        QFETCH(Toc, toc);
        QFETCH(QString, expected);
        const QString id = musicBrainzDiscId(toc);
        QCOMPARE(id, expected);
        // An ID that is not empty must also pass the form test, which keeps the two functions in
        // step.
        QVERIFY(id.isEmpty() || isDiscId(id));
    }

    void discIdForm_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("documented") << QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY-") << true;
        // Seven characters four times over make the full 28.
        QTest::newRow("all of the alphabet's odd ones")
            << QStringLiteral("._-Aa09._-Aa09._-Aa09._-Aa09") << true;
        QTest::newRow("too short") << QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8vKTY") << false;
        QTest::newRow("path") << QStringLiteral("../../../../../../etc/passw") << false;
        // The length is the right 28, so the slash alone must rule it out.
        QTest::newRow("slash") << QStringLiteral("49HHV7Eb8UKF3aQiNmu1GR8v/TY-") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void discIdForm()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(isDiscId(id), valid);
    }

    void audioLengths_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("audio disc") << audioToc({0, 100, 250}, 400) << QList<int> {100, 150, 150};
        // Track 2 ends at 50000 - 11400 = 38600, which leaves it 18600 frames.
        QTest::newRow("enhanced: the last audio track ends before the data session")
            << Toc {{{1, 0, true}, {2, 20000, true}, {3, 50000, false}}, 90000}
            << QList<int> {20000, 50000 - 11400 - 20000};
        // Three tracks give two lengths, with no placeholder for the data track. The last one runs
        // to the lead-out: 80000 - 50000 = 30000.
        QTest::newRow("mixed mode: the data track is no audio track")
            << Toc {{{1, 0, false}, {2, 30000, true}, {3, 50000, true}}, 80000}
            << QList<int> {20000, 30000};
        QTest::newRow("empty") << Toc {} << QList<int> {};
    }
    void audioLengths()
    {
        QFETCH(Toc, toc);
        QFETCH(QList<int>, lengths);
        QCOMPARE(audioTrackLengths(toc), lengths);
    }
};

QTEST_GUILESS_MAIN(TestMusicBrainzDiscId)
#include "tst_musicbrainzdiscid.moc"
