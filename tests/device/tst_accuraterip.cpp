// SPDX-License-Identifier: GPL-3.0-or-later
// The AccurateRip checksums and the offset search against sums computed apart from them: Python's
// for one fixed input, and a direct loop here (weights counted from 1, samples kept by their
// weight) for the offsets, the guide frame and v2; the tracks as AccurateRip counts them, and
// the texts shown for a track.

#include "accurateripchecksum.h"
#include "accurateripresult.h"
#include "accurateripsearch.h"
#include "accurateriptrack.h"

#include <QByteArray>
#include <QTest>

#include <vector>

// Tests AccurateRip checksums, the search for the read offset at which a track matches a database
// entry, the division of a disc into tracks and the text of a result. Most tests make a track of
// repeatable noise with spare samples around it, sum it directly at a chosen offset, and put that
// sum into a made-up database entry. The same stream is then fed to the search in awkward pieces,
// and its answer must name the chosen offset. The direct sums are written as plainly as possible
// and share only constants with the code under test, so the two should not go wrong together.
Q_DECLARE_METATYPE(Toc)
Q_DECLARE_METATYPE(AccurateRipResult)
Q_DECLARE_METATYPE(QList<AccurateRipTrack>)

// Found by QCOMPARE through argument-dependent lookup.
char *toString(const AccurateRipResult &result)
{
    // The verdict's number is added because a default result has an empty text and would print as
    // nothing. QCOMPARE frees the returned string.
    return QTest::toString(
        QStringLiteral("%1 (verdict %2)").arg(accurateRipText(result)).arg(int(result.verdict)));
}

namespace {
// Offsets run from -R to R inclusive. The text table shows the lower end as -2939.
constexpr int R = AccurateRipMaxOffset;
constexpr qint64 SkippedSamples = qint64(AccurateRipSkippedFrames) * SamplesPerFrame;

/// Words of a fixed linear congruential sequence (the same in the Python that gave the table's
/// checksums).
std::vector<quint32> noise(quint32 seed, qint64 count)
{
    // Each word follows from the one before, and unsigned arithmetic wraps at 32 bits, so a seed
    // gives the same words everywhere. Changing a constant here would invalidate the fixed sums in
    // checksum_data().
    std::vector<quint32> words(std::size_t(count), 0);
    for (quint32 &word : words) {
        seed = seed * 1664525U + 1013904223U;
        word = seed;
    }
    return words;
}

// Writes each word with its lowest byte first, so 0x11223344 becomes 44 33 22 11. A count of 0
// means everything from `from` on, so no caller can ask for an empty piece.
QByteArray bytesOf(const std::vector<quint32> &words, std::size_t from = 0, std::size_t count = 0)
{
    if (count == 0)
        count = words.size() - from;
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 4);
    for (std::size_t i = from; i < from + count; ++i) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((words[i] >> shift) & 0xff));
    }
    return bytes;
}

/// What the drive gave around one track: `stream[0]` is at track position `begin`.
struct Stream
{
    std::vector<quint32> words;
    qint64 begin = 0;
    // Turns a track position into an index. With `begin` at -R, position 0 is word R. There is no
    // range check, so the caller must stay within what the stream holds.
    quint32 at(qint64 position) const { return words[std::size_t(position - begin)]; }
};

// v1 keeps the low half of each product of weight and sample, and v2 adds the high halves to it.
// Both wrap at 32 bits.
struct Sums
{
    quint32 v1 = 0;
    quint32 v2 = 0;
};

/// The checksums of the track read at `offset`, summed sample by sample over the whole track.
Sums directSums(const Stream &stream, qint64 samples, bool first, bool last, int offset)
{
    quint32 low = 0;
    quint32 high = 0;
    for (qint64 weight = 1; weight <= samples; ++weight) {
        // The two ends differ by one sample: the first track starts counting at weight
        // SkippedSamples itself, so it skips one fewer, while the last track drops a full
        // SkippedSamples.
        if ((first && weight < SkippedSamples) || (last && weight > samples - SkippedSamples))
            continue;
        // The multiplication must be done in 64 bits, or the high half that v2 needs would be
        // lost. The weight starts at 1 and belongs to the track position, so the offset moves only
        // the sample that is read.
        const quint64 product = quint64(weight) * stream.at(weight - 1 + offset);
        low += quint32(product);
        high += quint32(product >> 32);
    }
    return {low, quint32(low + high)};
}

// Here the weights start again at 1 for the one frame, unlike in the whole track's sum. The offset
// moves where the frame is read, not how it is weighted.
quint32 directGuide(const Stream &stream, int offset)
{
    quint32 sum = 0;
    const qint64 start = qint64(AccurateRipGuideFrame) * SamplesPerFrame + offset;
    for (qint64 weight = 1; weight <= SamplesPerFrame; ++weight)
        sum += quint32(weight) * stream.at(start + weight - 1);
    return sum;
}

/// Hands `stream` to `search` in pieces of 25 frames, after an odd first piece (a sample split
/// across two pieces); samples in [badFrom, badTo) go in as unreadable.
void feed(AccurateRipSearch &search, const Stream &stream, qint64 badFrom = 0, qint64 badTo = 0,
    qint64 upTo = -1)
{
    const QByteArray bytes = bytesOf(stream.words);
    // `upTo` is a track position and exclusive, and -1 feeds the whole stream. Subtracting `begin`
    // and multiplying by 4 turns a position into a byte index.
    const qsizetype end = upTo < 0 ? bytes.size() : qsizetype((upTo - stream.begin) * 4);
    qsizetype at = 0;
    // Seven bytes are one sample and three quarters of the next. The later pieces hold whole
    // frames, so they too start and end inside a sample until an edge cuts one.
    qsizetype piece = 7;
    while (at < end) {
        qsizetype size = std::min(piece, end - at);
        // A piece is readable or not as a whole: one ends where the unreadable run starts or ends.
        for (const qint64 edge : {badFrom, badTo}) {
            const qsizetype edgeAt = qsizetype((edge - stream.begin) * 4);
            // Both comparisons are strict, so an edge right at the start or end of a piece cuts
            // nothing and can never leave a piece of size 0, on which the loop would hang.
            if (edgeAt > at && edgeAt < at + size)
                size = edgeAt - at;
        }
        const qint64 from = stream.begin + at / 4;
        const qint64 to = stream.begin + (at + size) / 4;
        // A piece counts as unreadable when it overlaps [badFrom, badTo). One that ends at badFrom
        // or begins at badTo does not, and an empty range, such as the default 0 to 0, marks none.
        search.add(QByteArrayView(bytes).sliced(at, size),
            !(badFrom < badTo && from < badTo && to > badFrom));
        at += size;
        piece = qsizetype(25) * SamplesPerFrame * 4;
    }
}

/// A track of `frames` and what the drive gave around it: the offset range on either side.
struct Track
{
    qint64 samples = 0;
    bool first = false;
    bool last = false;
    Stream stream;
};

// Adds R words on either side, so every offset finds real samples: at offset R the last sample of
// the track is read from the very last word, and at -R the first one from word 0.
Track trackOf(int frames, bool first, bool last, quint32 seed)
{
    Track track;
    track.samples = qint64(frames) * SamplesPerFrame;
    track.first = first;
    track.last = last;
    track.stream.begin = -R;
    track.stream.words = noise(seed, track.samples + qint64(2) * R);
    return track;
}

AccurateRipWindow windowOf(const Track &track)
{
    return accurateRipWindow(track.samples, track.first, track.last);
}

// Long enough to hold the guide frame with the whole offset range around it.
constexpr int GuidedFrames = AccurateRipGuideFrame + 12;
} // namespace

class TestAccurateRip : public QObject
{
    Q_OBJECT

private slots:
    void checksum_data()
    {
        // The rows differ only in which ends are skipped; the words are the same, so four
        // different sums show that each flag has its effect.
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("last");
        QTest::addColumn<uint>("v1");
        QTest::addColumn<uint>("v2");
        // 6000 words from seed 12345, summed in Python.
        QTest::newRow("a track between others") << false << false << 0x4b6efee0U << 0x4bf7e91eU;
        QTest::newRow("the first track") << true << false << 0xc3581c3cU << 0xc3c07b10U;
        QTest::newRow("the last track") << false << true << 0x1dc1d440U << 0x1de5049cU;
        QTest::newRow("the only track") << true << true << 0x95aaf19cU << 0x95ad968eU;
    }
    void checksum()
    {
        QFETCH(bool, first);
        QFETCH(bool, last);
        QFETCH(uint, v1);
        QFETCH(uint, v2);
        const std::vector<quint32> words = noise(12345, 6000);
        AccurateRipChecksum checksum(accurateRipWindow(6000, first, last));
        // In uneven pieces, as a reader hands them in.
        checksum.add(0, bytesOf(words, 0, 1000));
        QVERIFY(!checksum.isComplete() || (first && last));
        // Each call names the position of its first sample, and the pieces have to join up: 1000 +
        // 3333 = 4333, where the last call takes the remaining 1667.
        checksum.add(1000, bytesOf(words, 1000, 3333));
        checksum.add(4333, bytesOf(words, 4333));
        QVERIFY(checksum.isComplete());
        QCOMPARE(checksum.v1(), v1);
        QCOMPARE(checksum.v2(), v2);
    }

    void tooShortToSum()
    {
        // The first and last track at once, shorter than what both ends skip: no checksum.
        const qint64 samples = 2 * SkippedSamples - 1;
        // With S skipped samples, the first track counts from weight S and the last one up to
        // samples - S. For 2S - 1 samples that is S - 1, so nothing is left; one sample more would
        // leave weight S alone.
        const AccurateRipWindow window = accurateRipWindow(samples, true, true);
        QVERIFY(window.isEmpty());
        AccurateRipSearch search(window, 0, {});
        // The entry's sums are 0, just what summing nothing would give. Confidence 5 would make
        // that a match, so the NoMatch below shows that an empty window is not compared at all.
        search.setEntries({{5, 0, 0}});
        QCOMPARE(search.result(), AccurateRipResult());
        search.add(bytesOf(noise(1, samples)));
        QCOMPARE(search.result().verdict, AccurateRipResult::Verdict::NoMatch);
    }

    void everyOffsetAsSummedDirectly_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("last");
        QTest::addColumn<int>("offset");
        // Covers both limits, no offset and its direct neighbours, a shift of exactly one frame
        // (588 samples), and some values in between.
        for (const int offset : {-R, -1000, -1, 0, 1, 588, 667, R}) {
            QTest::addRow("middle track, offset %d", offset) << false << false << offset;
            QTest::addRow("first track, offset %d", offset) << true << false << offset;
            QTest::addRow("last track, offset %d", offset) << false << true << offset;
        }
    }
    void everyOffsetAsSummedDirectly()
    {
        QFETCH(bool, first);
        QFETCH(bool, last);
        QFETCH(int, offset);
        const Track track = trackOf(GuidedFrames, first, last, 99);
        // The offset is passed as a preferred one so that the search keeps a full checksum for it.
        // No entries are set, so no guide frame could have led there.
        AccurateRipSearch search(windowOf(track), track.stream.begin, {offset});
        feed(search, track.stream);
        QVERIFY(search.isComplete());

        const Sums direct = directSums(track.stream, track.samples, first, last, offset);
        QCOMPARE(search.v1At(offset), std::optional<quint32>(direct.v1));
        QCOMPARE(search.guideAt(offset), std::optional<quint32>(directGuide(track.stream, offset)));
        bool summed = false;
        // Candidates carry v2 as well as v1, while v1At() answers for any offset in the range. The
        // `summed` flag is needed because the loop would also pass if no candidate had the offset.
        for (const AccurateRipChecksum &candidate : search.candidates()) {
            if (candidate.offset() != offset)
                continue;
            summed = true;
            QVERIFY(candidate.isComplete());
            QCOMPARE(candidate.v1(), direct.v1);
            QCOMPARE(candidate.v2(), direct.v2);
        }
        QVERIFY(summed);
        // One past the range gives no value rather than a wrong one.
        QCOMPARE(search.v1At(R + 1), std::nullopt);
    }

    void search_data()
    {
        QTest::addColumn<int>("shift"); // the offset the database's reads had against ours
        QTest::addColumn<bool>("v2"); // the entry holds v2, else v1
        QTest::addColumn<QList<int>>("preferred");
        QTest::addColumn<bool>("entriesLate"); // the entries come 2 s into the track
        QTest::addColumn<bool>("guide"); // the matching entry holds the guide frame's checksum
        QTest::addColumn<AccurateRipResult>("expected");
        using V = AccurateRipResult::Verdict;

        // No preferred offset is given here: v1 is available for the whole range, so the sum alone
        // is enough to find -1234. For v2 the offset must be known first, from the guide frame or
        // from the preferred list.
        QTest::newRow("v1 found at any offset") << -1234 << false << QList<int>() << false << true
                                                << AccurateRipResult {V::Verified, 7, -1234};
        QTest::newRow("v2 found by the guide frame")
            << 2001 << true << QList<int>() << false << true
            << AccurateRipResult {V::Verified, 7, 2001};
        QTest::newRow("v2 at the offset the drive had before")
            << 667 << true << QList<int> {667} << false << true
            << AccurateRipResult {V::Verified, 7, 667};
        QTest::newRow("v2 with the entries known only after the start")
            << -R << true << QList<int>() << true << true << AccurateRipResult {V::Verified, 7, -R};
        QTest::newRow("v2 at offset 0")
            << 0 << true << QList<int>() << false << true << AccurateRipResult {V::Verified, 7, 0};
        // Entries without a guide frame stop the guiding (and the samples it keeps) at once.
        QTest::newRow("v1 at any offset, unguided")
            << -1234 << false << QList<int>() << false << false
            << AccurateRipResult {V::Verified, 7, -1234};
        // With no guide checksum in any entry, v2 can be found only because 667 is in the
        // preferred list, and it must still be found when the entries come late.
        QTest::newRow("v2 at the drive's offset, unguided")
            << 667 << true << QList<int> {667} << true << false
            << AccurateRipResult {V::Verified, 7, 667};
    }
    void search()
    {
        QFETCH(int, shift);
        QFETCH(bool, v2);
        QFETCH(QList<int>, preferred);
        QFETCH(bool, entriesLate);
        QFETCH(bool, guide);
        QFETCH(AccurateRipResult, expected);
        const Track track = trackOf(GuidedFrames, false, false, 7);
        // The entry is made from the sums at `shift`, so the search has to report that very number
        // as the offset.
        const Sums sums = directSums(track.stream, track.samples, false, false, shift);
        // Another pressing's entry, and one for a read that went wrong, are no match.
        const QList<AccurateRipEntry> entries {{3, 0x12345678, guide ? 0x9abcdef0 : 0},
            {7, v2 ? sums.v2 : sums.v1, guide ? directGuide(track.stream, shift) : 0},
            {2, sums.v1 + 1, 0}};

        AccurateRipSearch search(windowOf(track), track.stream.begin, preferred);
        if (entriesLate) {
            // Feeds up to track position 88,200 (2 s of 75 frames of 588 samples) before the
            // search knows any entry.
            feed(search, track.stream, 0, 0, qint64(2) * FramesPerSecond * SamplesPerFrame);
            search.setEntries(entries);
            // The second part has to begin at exactly the sample the search expects next. A gap or
            // an overlap would move all later samples against their weights.
            const qint64 at = search.nextPosition();
            feed(search,
                Stream {{track.stream.words.begin() + (at - track.stream.begin),
                            track.stream.words.end()},
                    at});
        } else {
            search.setEntries(entries);
            feed(search, track.stream);
        }
        QCOMPARE(search.result(), expected);
    }

    void outcomes_data()
    {
        QTest::addColumn<qint64>("badFrom");
        QTest::addColumn<qint64>("badTo");
        QTest::addColumn<qint64>("fedUpTo"); // -1: everything
        QTest::addColumn<int>("confidence"); // of the matching entry
        QTest::addColumn<int>("shift");
        QTest::addColumn<AccurateRipResult>("expected");
        using V = AccurateRipResult::Verdict;
        // The position just after the track's last sample, from which the rows measure their
        // ranges.
        const qint64 end = qint64(GuidedFrames) * SamplesPerFrame;

        QTest::newRow("clean") << qint64(0) << qint64(0) << qint64(-1) << 4 << 30
                               << AccurateRipResult {V::Verified, 4, 30};
        // Frame 100 lies well inside the track, so it is part of the sum at every offset and no
        // match is possible.
        QTest::newRow("a frame of the track unreadable")
            << qint64(100 * 588) << qint64(101 * 588) << qint64(-1) << 4 << 30
            << AccurateRipResult {V::NoMatch, 0, 0};
        // At offset 30 the track is read from position 30 on, so the damage, which ends before
        // -200, is never summed.
        QTest::newRow("unreadable before the matching window") << qint64(
            -R) << qint64(-200) << qint64(-1) << 4 << 30 << AccurateRipResult {V::Verified, 4, 30};
        // At offset -30 reading starts at position -30, and positions -30 to -21 fall in the
        // unreadable run that ends before -20.
        QTest::newRow("unreadable inside the matching window's margin") << qint64(
            -R) << qint64(-20) << qint64(-1) << 4 << -30 << AccurateRipResult {V::NoMatch, 0, 0};
        // At offset 30 the last sample read is at end + 29, short of the damage that starts at end
        // + 100.
        QTest::newRow("unreadable after the track, the window short of it") << end
                + 100 << end + R << qint64(-1) << 4 << 30 << AccurateRipResult {V::Verified, 4, 30};
        // One frame is still to come, so the answer is the default result, not NoMatch: nothing
        // has been decided yet.
        QTest::newRow("stopped before the track's end")
            << qint64(0) << qint64(0) << end - 588 << 4 << 30 << AccurateRipResult {};
        // At offset -30 the sum needs samples only up to end - 30, so it is complete although the
        // samples after the track never came.
        QTest::newRow("stopped at the track's end, matched short of it")
            << qint64(0) << qint64(0) << end << 4 << -30 << AccurateRipResult {V::Verified, 4, -30};
        // The entry's checksum does match, but with confidence 0 nobody stands behind it.
        QTest::newRow("an empty slot claims nothing")
            << qint64(0) << qint64(0) << qint64(-1) << 0 << 30 << AccurateRipResult {V::NoMatch};
    }
    void outcomes()
    {
        QFETCH(qint64, badFrom);
        QFETCH(qint64, badTo);
        QFETCH(qint64, fedUpTo);
        QFETCH(int, confidence);
        QFETCH(int, shift);
        QFETCH(AccurateRipResult, expected);
        const Track track = trackOf(GuidedFrames, false, false, 3);
        AccurateRipSearch search(windowOf(track), track.stream.begin, {});
        // The entry holds v1 and no guide checksum, so these outcomes rest on the sum over the
        // whole track alone.
        search.setEntries(
            {{confidence, directSums(track.stream, track.samples, false, false, shift).v1, 0}});
        feed(search, track.stream, badFrom, badTo, fedUpTo);
        QCOMPARE(search.result(), expected);
    }

    void mostConfidentPressingWins()
    {
        // Two pressings, both read by others: the one more agree on gives the offset; among
        // equals, the drive's own offset from before.
        const Track track = trackOf(GuidedFrames, true, false, 11);
        // These entries hold v2 and a guide checksum, so offsets other than the preferred -12 have
        // to be found through the guide frame.
        const auto entry = [&](int confidence, int offset) {
            return AccurateRipEntry {confidence,
                directSums(track.stream, track.samples, true, false, offset).v2,
                directGuide(track.stream, offset)};
        };
        // The search starts at position 0, as nothing comes before a disc's first track. Negative
        // offsets still work because that track's first samples are not summed.
        AccurateRipSearch search(windowOf(track), 0, {-12});
        // Both entries of confidence 9 beat the preferred offset's 5. Between those two -102 is
        // expected although it is listed last, so the order of the entries does not decide.
        search.setEntries({entry(5, -12), entry(9, 102), entry(9, -102)});
        feed(search, Stream {{track.stream.words.begin() + R, track.stream.words.end()}, 0});
        QCOMPARE(
            search.result(), (AccurateRipResult {AccurateRipResult::Verdict::Verified, 9, -102}));

        // Now both have confidence 5, and the preferred -12 wins over 102.
        AccurateRipSearch tie(windowOf(track), 0, {-12});
        tie.setEntries({entry(5, -12), entry(5, 102)});
        feed(tie, Stream {{track.stream.words.begin() + R, track.stream.words.end()}, 0});
        QCOMPARE(tie.result(), (AccurateRipResult {AccurateRipResult::Verdict::Verified, 5, -12}));
    }

    // An expected track gives its number, its slot on the disc, its start and length in frames,
    // and whether it is the first or last audio track. In the enhanced disc, track 2 ends 11400
    // frames before the data track at 20000, so its length is 20000 - 11400 - 1000 = 7600, and it
    // is the last although a track follows.
    void tracks_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QList<AccurateRipTrack>>("expected");
        QTest::newRow("audio") << Toc {{{1, 0, true}, {2, 1000, true}, {3, 5000, true}}, 9000}
                               << QList<AccurateRipTrack> {{1, 0, 0, 1000, true, false},
                                      {2, 1, 1000, 4000}, {3, 2, 5000, 4000, false, true}};
        // The audio session ends a session gap before the data track.
        QTest::newRow("enhanced") << Toc {{{1, 0, true}, {2, 1000, true},
                                              {3, 20000, false, false, 2}},
            30000}
                                  << QList<AccurateRipTrack> {{1, 0, 0, 1000, true, false},
                                         {2, 1, 1000, 20000 - 11400 - 1000, false, true}};
        // Track 2 stays in slot 1 because the data track is still counted, yet it is flagged
        // first, so its opening samples are skipped like those of any first audio track.
        QTest::newRow("mixed mode: the data track keeps the first slot")
            << Toc {{{1, 0, false}, {2, 3000, true}, {3, 5000, true}}, 9000}
            << QList<AccurateRipTrack> {
                   {2, 1, 3000, 2000, true, false}, {3, 2, 5000, 4000, false, true}};
        // A disc without audio gives an empty list, not a track of length 0.
        QTest::newRow("data only") << Toc {{{1, 0, false}}, 9000} << QList<AccurateRipTrack>();
    }
    void tracks()
    {
        QFETCH(Toc, toc);
        QFETCH(QList<AccurateRipTrack>, expected);
        QCOMPARE(accurateRipTracks(toc), expected);
    }

    void text_data()
    {
        QTest::addColumn<AccurateRipResult>("result");
        QTest::addColumn<QString>("text");
        using V = AccurateRipResult::Verdict;
        // The sign is written even for positive offsets and for 0, so +667, +0 and -2939 all read
        // as shifts.
        QTest::newRow("verified, positive offset") << AccurateRipResult {V::Verified, 12,
            667} << QStringLiteral("AccurateRip: verified, confidence 12, offset +667");
        QTest::newRow("verified, offset 0 signed") << AccurateRipResult {
            V::Verified, 1, 0} << QStringLiteral("AccurateRip: verified, confidence 1, offset +0");
        QTest::newRow("verified, negative offset") << AccurateRipResult {V::Verified, 200,
            -R} << QStringLiteral("AccurateRip: verified, confidence 200, offset -2939");
        // The confidence 3 and offset 5 are set on purpose: without a match neither may appear in
        // the text.
        QTest::newRow("no match") << AccurateRipResult {V::NoMatch, 3, 5}
                                  << QStringLiteral("AccurateRip: no match");
        QTest::newRow("not in the database") << AccurateRipResult {
            V::NotInDatabase} << QStringLiteral("AccurateRip: disc not in AccurateRip");
        // The fourth value is the number of concealed samples, here two frames of 588. The row
        // after it checks the singular.
        QTest::newRow("concealed") << AccurateRipResult {V::Concealed, 0, 0,
            1176} << QStringLiteral("AccurateRip: not verified, 1176 samples concealed");
        QTest::newRow("one sample concealed") << AccurateRipResult {V::Concealed, 0, 0,
            1} << QStringLiteral("AccurateRip: not verified, 1 sample concealed");
        // An empty text is how a result without a verdict says that there is nothing to show.
        QTest::newRow("not played whole") << AccurateRipResult {} << QString();
    }
    void text()
    {
        QFETCH(AccurateRipResult, result);
        QFETCH(QString, text);
        QCOMPARE(accurateRipText(result), text);
    }
};

// Everything here is plain calculation, so the tests run without an application object or an event
// loop.
QTEST_APPLESS_MAIN(TestAccurateRip)
#include "tst_accuraterip.moc"
