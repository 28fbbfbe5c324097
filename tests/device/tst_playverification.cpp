// SPDX-License-Identifier: GPL-3.0-or-later
// Each track played whole checked against AccurateRip entries summed here apart from the class, by
// a direct loop over a synthetic disc read at a shift: whole plays, seeks, tracks started alone,
// unreadable frames, a disc the database does not know, the preferred offset, and entries that
// come after the tracks have ended.

#include "accurateripresult.h"
#include "playverification.h"

#include <QByteArray>
#include <QTest>

#include <vector>

Q_DECLARE_METATYPE(AccurateRipResult)
using Results = QMap<int, AccurateRipResult>;
using Ranges = QList<QPair<int, int>>;

char *toString(const AccurateRipResult &result)
{
    return QTest::toString(
        QStringLiteral("%1 (verdict %2)").arg(accurateRipText(result)).arg(int(result.verdict)));
}

namespace {
using V = AccurateRipResult::Verdict;
constexpr int R = AccurateRipMaxOffset;
constexpr int Frame = 588;
constexpr int ReadFrames = 25;

// Three tracks of about half a second each: enough for the offsets either way, and no guide frame.
const Toc Disc {{{1, 0}, {2, 40}, {3, 80}}, 130};

/// The disc as the drive reads it: one word a sample, from a fixed linear congruential sequence.
std::vector<quint32> discSamples()
{
    std::vector<quint32> words(std::size_t(Disc.leadOut) * Frame);
    quint32 seed = 2024;
    for (quint32 &word : words) {
        seed = seed * 1664525U + 1013904223U;
        word = seed;
    }
    return words;
}

struct Sums
{
    quint32 v1 = 0;
    quint32 v2 = 0;
};

/// Track `index`'s checksums as the database's submitters read it: the sample at our position p
/// was their sample p - `shift`. Weights from 1; the disc's first 5 frames less one sample and
/// its last 5 frames are left out.
Sums directSums(const std::vector<quint32> &disc, qsizetype index, int shift)
{
    const int start = Disc.tracks.at(index).start;
    const int end = index + 1 < Disc.tracks.size() ? Disc.tracks.at(index + 1).start : Disc.leadOut;
    const qint64 samples = qint64(end - start) * Frame;
    quint32 low = 0;
    quint32 high = 0;
    for (qint64 weight = 1; weight <= samples; ++weight) {
        if (index == 0 && weight < qint64(5) * Frame)
            continue;
        if (index + 1 == Disc.tracks.size() && weight > samples - qint64(5) * Frame)
            continue;
        const quint64 product
            = quint64(weight) * disc[std::size_t(qint64(start) * Frame + weight - 1 + shift)];
        low += quint32(product);
        high += quint32(product >> 32);
    }
    return {low, low + high};
}

AccurateRipDiscEntries entriesAt(const std::vector<quint32> &disc, int shift, bool v2)
{
    AccurateRipDiscEntries entries {true, {}};
    for (qsizetype index = 0; index < Disc.tracks.size(); ++index) {
        const Sums sums = directSums(disc, index, shift);
        // A read that went wrong, with fewer behind it, is no match.
        entries.tracks.insert(
            Disc.tracks.at(index).number, {{2, sums.v1 + 1, 0}, {5, v2 ? sums.v2 : sums.v1, 0}});
    }
    return entries;
}

/// Hands in frames [from, to) as the reader reads them, 25 at a time; the `unreadable` ones
/// silent and marked.
void play(PlayVerification &verification, const std::vector<quint32> &disc, int from, int to,
    const QList<int> &unreadable = {})
{
    for (int frame = from; frame < to; frame += ReadFrames) {
        const int count = std::min(ReadFrames, to - frame);
        QByteArray sound(qsizetype(count) * BytesPerFrame, '\0');
        quint32 mask = 0;
        for (int i = 0; i < count; ++i) {
            if (unreadable.contains(frame + i)) {
                mask |= 1U << i;
                continue;
            }
            for (int s = 0; s < Frame; ++s) {
                const quint32 word = disc[std::size_t(frame + i) * Frame + std::size_t(s)];
                qToLittleEndian(word, sound.data() + (qsizetype(i) * Frame + s) * 4);
            }
        }
        verification.add(frame, sound, mask);
    }
}

Results allTracks(const AccurateRipResult &result)
{
    return {{1, result}, {2, result}, {3, result}};
}
} // namespace

class TestPlayVerification : public QObject
{
    Q_OBJECT

private slots:
    void tracksPlayedWhole_data()
    {
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("preferred");
        QTest::addColumn<bool>("v2"); // the entries hold v2, else v1
        QTest::addColumn<bool>("known");
        QTest::addColumn<Ranges>("plays"); // frames [first, second), one after the other
        QTest::addColumn<bool>("breaks"); // the stream breaks between plays
        QTest::addColumn<QList<int>>("unreadable");
        QTest::addColumn<Results>("expected");
        const Ranges whole {{0, 130}};
        const auto verified = [](int shift) { return AccurateRipResult {V::Verified, 5, shift}; };
        const auto concealed = [](int samples) {
            return AccurateRipResult {V::Concealed, 0, 0, samples};
        };

        for (const int shift : {0, 6, -1234, R, -R})
            QTest::addRow("played through at shift %d", shift)
                << shift << 0 << false << true << whole << true << QList<int>()
                << allTracks(verified(shift));
        QTest::newRow("each track played alone, no offset")
            << 0 << 0 << false << true << Ranges {{0, 40}, {40, 80}, {80, 130}} << true
            << QList<int>() << allTracks(verified(0));
        // Track 2 starts the stream: no sample before it, so a window that starts early cannot
        // be summed; track 3 follows on.
        QTest::newRow("started at track 2, read early")
            << -100 << 0 << false << true << Ranges {{40, 130}} << true << QList<int>()
            << Results {{2, {V::NoMatch}}, {3, verified(-100)}};
        QTest::newRow("started at track 2, read late")
            << 100 << 0 << false << true << Ranges {{40, 130}} << true << QList<int>()
            << Results {{2, verified(100)}, {3, verified(100)}};
        QTest::newRow("a seek inside track 2")
            << 6 << 0 << false << true << Ranges {{0, 60}, {70, 130}} << true << QList<int>()
            << Results {{1, verified(6)}, {3, verified(6)}};
        QTest::newRow("frames skipped inside track 2")
            << 6 << 0 << false << true << Ranges {{0, 60}, {70, 130}} << false << QList<int>()
            << Results {{1, verified(6)}, {3, verified(6)}};
        QTest::newRow("stopped inside track 3")
            << R << 0 << false << true << Ranges {{0, 100}} << true << QList<int>()
            << Results {{1, verified(R)}, {2, verified(R)}};
        QTest::newRow("read again from further back")
            << -6 << 0 << false << true << Ranges {{0, 60}, {52, 130}} << false << QList<int>()
            << allTracks(verified(-6));
        QTest::newRow("an unreadable frame in track 2")
            << 0 << 0 << false << true << whole << true << QList<int> {55}
            << Results {{1, verified(0)}, {2, concealed(Frame)}, {3, verified(0)}};
        // The offset's window of track 2 reaches into track 3's first frame, muted whole.
        QTest::newRow("an unreadable frame where the offset reaches")
            << 1000 << 0 << false << true << whole << true << QList<int> {80, 81}
            << Results {{1, verified(1000)}, {2, {V::NoMatch}}, {3, concealed(2 * Frame)}};
        QTest::newRow("a disc the database does not know")
            << 6 << 0 << false << false << whole << true << QList<int> {55}
            << Results {{1, {V::NotInDatabase}}, {2, concealed(Frame)}, {3, {V::NotInDatabase}}};
        QTest::newRow("v2 at the preferred offset") << 777 << 777 << true << true << whole << true
                                                    << QList<int>() << allTracks(verified(777));
        // Without the guide frame, v2 is summed at the preferred offset and 0 only.
        QTest::newRow("v2 away from the preferred offset")
            << 777 << 6 << true << true << whole << true << QList<int>() << allTracks({V::NoMatch});
    }
    void tracksPlayedWhole()
    {
        QFETCH(int, shift);
        QFETCH(int, preferred);
        QFETCH(bool, v2);
        QFETCH(bool, known);
        QFETCH(Ranges, plays);
        QFETCH(bool, breaks);
        QFETCH(QList<int>, unreadable);
        QFETCH(Results, expected);
        const std::vector<quint32> disc = discSamples();

        PlayVerification verification;
        verification.setDisc(Disc);
        verification.setPreferredOffset(preferred);
        verification.setEntries(known ? entriesAt(disc, shift, v2) : AccurateRipDiscEntries {});
        for (const auto &[from, to] : plays) {
            play(verification, disc, from, to, unreadable);
            if (breaks)
                verification.breakStream();
        }
        verification.breakStream();
        QCOMPARE(verification.takeResults(), expected);
        QCOMPARE(verification.takeResults(), Results());
    }

    void concealedSamplesAreNeverVerified()
    {
        // The sound as read matches: what was heard did not.
        const std::vector<quint32> disc = discSamples();
        PlayVerification verification;
        verification.setDisc(Disc);
        for (int frame = 0; frame < 130; frame += ReadFrames) {
            const int count = std::min(ReadFrames, 130 - frame);
            QList<int> concealed(count, 0);
            if (frame <= 10 && 10 < frame + count)
                concealed[10 - frame] = 7;
            if (frame <= 45 && 45 < frame + count)
                concealed[45 - frame] = 3;
            QByteArray sound(qsizetype(count) * BytesPerFrame, '\0');
            for (qsizetype s = 0; s < sound.size() / 4; ++s)
                qToLittleEndian(
                    disc[std::size_t(frame) * Frame + std::size_t(s)], sound.data() + s * 4);
            verification.add(frame, sound, 0, concealed);
            // Read again from further back (the output broke): counted once.
            if (frame == 25)
                verification.add(frame, sound, 0, concealed);
        }
        verification.breakStream();
        // Said at once: no entry is waited for.
        QCOMPARE(verification.takeResults(),
            (Results {{1, {V::Concealed, 0, 0, 7}}, {2, {V::Concealed, 0, 0, 3}}}));
        verification.setEntries(entriesAt(disc, 0, false));
        QCOMPARE(verification.takeResults(), (Results {{3, {V::Verified, 5, 0}}}));
    }

    void resultsWaitForTheEntries()
    {
        const std::vector<quint32> disc = discSamples();
        PlayVerification verification;
        verification.setDisc(Disc);
        play(verification, disc, 0, 60);
        QCOMPARE(verification.takeResults(), Results());

        // Track 1 has ended and waited; track 2 is under way and goes on with them.
        verification.setEntries(entriesAt(disc, -300, false));
        QCOMPARE(verification.takeResults(), (Results {{1, {V::Verified, 5, -300}}}));
        play(verification, disc, 60, 130);
        QCOMPARE(verification.takeResults(),
            (Results {{2, {V::Verified, 5, -300}}, {3, {V::Verified, 5, -300}}}));

        // Played again: checked again.
        verification.breakStream();
        play(verification, disc, 0, 130);
        QCOMPARE(verification.takeResults(), allTracks({V::Verified, 5, -300}));
    }

    void anotherDiscDropsWhatWaited()
    {
        const std::vector<quint32> disc = discSamples();
        PlayVerification verification;
        verification.setDisc(Disc);
        play(verification, disc, 0, 130);
        verification.setDisc({{{1, 0}}, 75});
        verification.setEntries(entriesAt(disc, 0, false));
        QCOMPARE(verification.takeResults(), Results());
    }
};

QTEST_GUILESS_MAIN(TestPlayVerification)
#include "tst_playverification.moc"
