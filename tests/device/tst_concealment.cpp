// SPDX-License-Identifier: GPL-3.0-or-later
// What a hardware player does with samples the drive flags as wrong or could not read: flagged
// runs interpolated, exactly on curves a cubic or a line follows and far better than a line on
// music; longer runs and lost frames muted with ramps inside the silence; the same sound whether
// a stream comes whole or piece by piece.

#include "concealment.h"

#include <QList>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

namespace {
constexpr int FrameSamples = BytesPerFrame / 4;
using Damage = QList<std::pair<int, int>>; ///< runs [first, end)

SoundChannel channelOf(
    const std::vector<int> &samples, const Damage &flagged, const Damage &lost = {})
{
    SoundChannel channel {samples, std::vector<SampleDamage>(samples.size(), SampleDamage::None)};
    for (const auto &[first, end] : flagged)
        std::fill(
            channel.damage.begin() + first, channel.damage.begin() + end, SampleDamage::Flagged);
    for (const auto &[first, end] : lost)
        std::fill(channel.damage.begin() + first, channel.damage.begin() + end, SampleDamage::Lost);
    return channel;
}

std::vector<int> polynomial(int count, double a0, double a1, double a2, double a3)
{
    std::vector<int> samples(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const double x = (i - count / 2.0) / 10.0;
        samples[size_t(i)] = int(std::lround(a0 + a1 * x + a2 * x * x + a3 * x * x * x));
    }
    return samples;
}

/// Something like music: a few partials falling off with frequency, and a little noise.
std::vector<int> musicLike(int count, quint32 seed, double loudness = 12000)
{
    QRandomGenerator random(seed);
    constexpr std::array<double, 6> Partials {110, 220, 330, 587, 1320, 3100};
    std::vector<int> samples(size_t(count), 0);
    for (size_t p = 0; p < Partials.size(); ++p) {
        const double amplitude = loudness / double(p + 1) / 2;
        const double phase = random.generateDouble() * 2 * std::numbers::pi;
        for (int i = 0; i < count; ++i)
            samples[size_t(i)] += int(
                amplitude * std::sin(2 * std::numbers::pi * Partials[p] * i / 44100 + phase));
    }
    for (int &sample : samples)
        sample += int(random.bounded(21)) - 10;
    return samples;
}

double powerOf(const std::vector<int> &samples)
{
    double sum = 0;
    for (const int sample : samples)
        sum += double(sample) * sample;
    return sum / double(samples.size());
}

double errorDb(const std::vector<int> &heard, const std::vector<int> &original)
{
    std::vector<int> error(heard.size());
    for (size_t i = 0; i < heard.size(); ++i)
        error[i] = heard[i] - original[i];
    return 10 * std::log10(std::max(powerOf(error), 1e-9) / powerOf(original));
}

int largestStep(const std::vector<int> &samples)
{
    int step = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        step = std::max(step, std::abs(samples[i] - samples[i - 1]));
    return step;
}

/// A run of `count` channel samples from `first`, flagged at random with `share`: what a scratch
/// leaves that the drive reads back with its error pointers set.
Damage scattered(int first, int count, double share, quint32 seed)
{
    QRandomGenerator random(seed);
    Damage runs;
    for (int i = first; i < first + count; ++i) {
        if (random.generateDouble() >= share)
            continue;
        if (!runs.isEmpty() && runs.last().second == i)
            runs.last().second = i + 1;
        else
            runs.append({i, i + 1});
    }
    return runs;
}

/// Sound of `samples` on both channels, 16-bit stereo.
QByteArray stereoOf(const std::vector<int> &left, const std::vector<int> &right)
{
    QByteArray sound(qsizetype(left.size()) * 4, '\0');
    for (size_t i = 0; i < left.size(); ++i) {
        qToLittleEndian(qint16(left[i]), sound.data() + qsizetype(i) * 4);
        qToLittleEndian(qint16(right[i]), sound.data() + qsizetype(i) * 4 + 2);
    }
    return sound;
}

std::vector<int> channelOfSound(const QByteArray &sound, int channel)
{
    std::vector<int> samples;
    for (qsizetype at = qsizetype(channel) * 2; at + 2 <= sound.size(); at += 4)
        samples.push_back(qFromLittleEndian<qint16>(sound.constData() + at));
    return samples;
}

/// C2 bits for `sound`'s frames, flagging `left`'s runs on the left channel.
QByteArray errorsFor(qsizetype soundBytes, const Damage &left)
{
    QByteArray errors(soundBytes / 8, '\0');
    for (const auto &[first, end] : left) {
        for (int sample = first; sample < end; ++sample) {
            const qsizetype byte = qsizetype(sample) * 4;
            errors[byte / 8] = char(quint8(errors[byte / 8]) | (0xC0U >> (byte % 8)));
        }
    }
    return errors;
}
} // namespace

class TestConcealment : public QObject
{
    Q_OBJECT

private slots:
    void flaggedBits_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("channel");

        // Bytes 4s + 2c and 4s + 2c + 1 belong to sample s's channel c, the first bit the MSB.
        QTest::newRow("first byte of all") << 0 << 0 << 0;
        QTest::newRow("high byte of a right sample") << 7 << 1 << 1;
        QTest::newRow("a frame's last byte") << 2351 << 587 << 1;
    }
    void flaggedBits()
    {
        QFETCH(int, byte);
        QFETCH(int, sample);
        QFETCH(int, channel);
        QByteArray errors(BytesPerFrame / 8, '\0');
        errors[byte / 8] = char(0x80U >> (byte % 8));
        for (int s = 0; s < FrameSamples; ++s) {
            for (int c = 0; c < 2; ++c)
                QCOMPARE(sampleFlagged(errors, s, c), s == sample && c == channel);
        }
    }

    void interpolatedExactlyWhereTheCurveAllows_data()
    {
        QTest::addColumn<std::vector<int>>("samples");
        QTest::addColumn<Damage>("flagged");

        const std::vector<int> cubic = polynomial(600, 300, -90, 4, 0.6);
        QTest::newRow("one sample on a cubic") << cubic << Damage {{50, 51}};
        QTest::newRow("a short run on a cubic") << cubic << Damage {{300, 308}};
        // The cubic reaches past the flagged neighbour for a good one.
        QTest::newRow("two runs a sample apart") << cubic << Damage {{200, 202}, {203, 204}};
        QTest::newRow("a long run on a line")
            << polynomial(1000, -2000, 250, 0, 0) << Damage {{100, 100 + MaxInterpolatedRun}};
    }
    void interpolatedExactlyWhereTheCurveAllows()
    {
        QFETCH(std::vector<int>, samples);
        QFETCH(Damage, flagged);
        std::vector<int> spoiled = samples;
        for (const auto &[first, end] : flagged)
            std::fill(spoiled.begin() + first, spoiled.begin() + end, 32767);
        SoundChannel channel = channelOf(spoiled, flagged);
        std::vector<bool> changed;
        concealChannel(channel, 0, channel.size(), false, changed);
        for (size_t i = 0; i < samples.size(); ++i)
            QVERIFY2(
                std::abs(channel.samples[i] - samples[i]) <= 1, qPrintable(QString::number(i)));
        for (size_t i = 0; i < samples.size(); ++i) {
            const bool wasFlagged = std::any_of(flagged.cbegin(), flagged.cend(),
                [i](const auto &run) { return int(i) >= run.first && int(i) < run.second; });
            QCOMPARE(bool(changed[i]), wasFlagged);
        }
        QVERIFY(std::none_of(channel.damage.cbegin(), channel.damage.cend(),
            [](SampleDamage damage) { return damage == SampleDamage::Lost; }));
    }

    void onMusicBetterThanALine_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<double>("atMostDb");

        // Measured: -62 dB at a tenth and -46 dB at a third; a line gets -45 and -34.
        QTest::newRow("a tenth of the samples") << 0.1 << -55.0;
        QTest::newRow("a third of the samples") << 0.33 << -40.0;
    }
    void onMusicBetterThanALine()
    {
        QFETCH(double, share);
        QFETCH(double, atMostDb);
        const std::vector<int> music = musicLike(30 * FrameSamples, 7);
        // Away from the ends, where the line has a neighbour either side.
        const Damage flagged = scattered(8, int(music.size()) - 16, share, 11);
        std::vector<int> spoiled = music;
        for (const auto &[first, end] : flagged) {
            for (int i = first; i < end; ++i)
                spoiled[size_t(i)] ^= 0x5a5a;
        }
        const double noiseDb = errorDb(spoiled, music);

        SoundChannel ours = channelOf(spoiled, flagged);
        std::vector<bool> changed;
        concealChannel(ours, 0, ours.size(), false, changed);
        std::vector<int> line = spoiled;
        for (const auto &[first, end] : flagged) {
            const double left = line[size_t(first - 1)];
            const double right = line[size_t(end)];
            for (int i = first; i < end; ++i)
                line[size_t(i)]
                    = int(std::lround(left + (right - left) * (i - first + 1) / (end - first + 1)));
        }
        const double oursDb = errorDb(ours.samples, music);
        const double lineDb = errorDb(line, music);
        qInfo("error heard: left as read %+.1f dB, a line %+.1f dB, ours %+.1f dB", noiseDb, lineDb,
            oursDb);
        QVERIFY2(oursDb <= atMostDb, qPrintable(QString::number(oursDb)));
        QVERIFY2(oursDb <= lineDb - 6, qPrintable(QString::number(oursDb - lineDb)));
    }

    void silenceFadesInsideItself_data()
    {
        QTest::addColumn<Damage>("flagged");
        QTest::addColumn<Damage>("lost");
        QTest::addColumn<int>("silentFrom");
        QTest::addColumn<int>("silentTo");

        const int long0 = 1000;
        const int long1 = long0 + MaxInterpolatedRun + 1;
        QTest::newRow("a flagged run too long to interpolate")
            << Damage {{long0, long1}} << Damage {} << long0 + RampSamples << long1 - RampSamples;
        QTest::newRow("a lost frame") << Damage {} << Damage {{1000, 1000 + FrameSamples}}
                                      << 1000 + RampSamples << 1000 + FrameSamples - RampSamples;
        QTest::newRow("flagged samples beside a lost frame are part of it") << Damage {{990, 1000},
            {1588, 1590}} << Damage {{1000, 1588}} << 990 + RampSamples << 1590 - RampSamples;
        // Nothing heard before: nothing to fade from.
        QTest::newRow("lost from the start")
            << Damage {} << Damage {{0, 700}} << 0 << 700 - RampSamples;
        // Nothing heard before: the first good sample held.
        QTest::newRow("a flagged run from the start") << Damage {{0, 5}} << Damage {} << 0 << 0;
        // What follows unknown: silent to the end.
        QTest::newRow("lost to the end")
            << Damage {} << Damage {{2000, 4000}} << 2000 + RampSamples << 4000;
        QTest::newRow("a flagged run to the end")
            << Damage {{3990, 4000}} << Damage {} << 3990 + RampSamples << 4000;
        // Too short for two whole ramps: they meet in the middle.
        QTest::newRow("a short lost run") << Damage {} << Damage {{1000, 1100}} << 1000 << 1000;
    }
    void silenceFadesInsideItself()
    {
        QFETCH(Damage, flagged);
        QFETCH(Damage, lost);
        QFETCH(int, silentFrom);
        QFETCH(int, silentTo);
        const std::vector<int> music = musicLike(4000, 3, 20000);
        std::vector<int> spoiled = music;
        for (const auto &[first, end] : lost)
            std::fill(spoiled.begin() + first, spoiled.begin() + end, 0);
        for (const auto &[first, end] : flagged)
            std::fill(spoiled.begin() + first, spoiled.begin() + end, -32768);
        const SoundChannel read = channelOf(spoiled, flagged, lost);
        SoundChannel channel = read;
        std::vector<bool> changed;
        concealChannel(channel, 0, channel.size(), false, changed);

        int bad = 0;
        for (size_t i = 0; i < music.size(); ++i) {
            // Every good sample is heard as read, the others as changed.
            const bool good = read.damage[i] == SampleDamage::None;
            QCOMPARE(bool(changed[i]), !good);
            if (good)
                QCOMPARE(channel.samples[i], music[i]);
            else
                ++bad;
        }
        const int expectedBad
            = std::accumulate(flagged.cbegin(), flagged.cend(), 0,
                  [](int sum, const auto &run) { return sum + run.second - run.first; })
            + std::accumulate(lost.cbegin(), lost.cend(), 0,
                [](int sum, const auto &run) { return sum + run.second - run.first; });
        QCOMPARE(bad, expectedBad);
        for (int i = silentFrom; i < silentTo; ++i)
            QCOMPARE(channel.samples[size_t(i)], 0);
        // Ramps, not cuts: the sound never steps more than twice as far as the music does.
        QVERIFY2(largestStep(channel.samples) <= 2 * largestStep(music),
            qPrintable(QStringLiteral("%1 against %2")
                           .arg(largestStep(channel.samples))
                           .arg(largestStep(music))));
    }

    void piecesSoundAsTheWhole_data()
    {
        QTest::addColumn<QList<int>>("frames");
        QTest::addColumn<int>("lookahead");

        // 8 frames, cut into pieces; what follows each is known as far as `lookahead` samples.
        QTest::newRow("one piece") << QList {8} << 0;
        QTest::newRow("frame by frame, what follows known")
            << QList {1, 1, 1, 1, 1, 1, 1, 1} << Concealer::LookaheadSamples;
        QTest::newRow("uneven pieces, what follows known")
            << QList {3, 2, 1, 2} << Concealer::LookaheadSamples;
    }
    void piecesSoundAsTheWhole()
    {
        QFETCH(QList<int>, frames);
        QFETCH(int, lookahead);
        const int samples = 8 * FrameSamples;
        const std::vector<int> left = musicLike(samples, 5, 20000);
        const std::vector<int> right = musicLike(samples, 6, 20000);
        QByteArray sound = stereoOf(left, right);
        // Frame 4 lost; flagged: runs on the left at a piece's edges, a run too long to
        // interpolate across frames 1 and 2, a few samples over the lost frame's edge.
        const quint32 unreadable = 1U << 4;
        const QByteArray errors = errorsFor(sound.size(),
            {{586, 590}, {700, 700 + MaxInterpolatedRun + 50}, {4 * 588 - 3, 4 * 588},
                {7 * 588 + 3, 7 * 588 + 5}});
        std::memset(sound.data() + qsizetype(4) * BytesPerFrame, 0, BytesPerFrame);

        Concealer whole;
        QByteArray wholeSound = sound;
        const QList<int> wholeCounts = whole.conceal(wholeSound, errors, unreadable, {}, {});

        Concealer pieces;
        QByteArray heard;
        QList<int> counts;
        int at = 0;
        for (const int count : frames) {
            const qsizetype from = qsizetype(at) * BytesPerFrame;
            const qsizetype bytes = qsizetype(count) * BytesPerFrame;
            QByteArray piece = sound.mid(from, bytes);
            const QByteArray pieceErrors = errors.mid(from / 8, bytes / 8);
            SoundChannel nextLeft;
            SoundChannel nextRight;
            const qsizetype ahead = std::min(qsizetype(lookahead) * 4, sound.size() - from - bytes);
            // Whole frames, as the reader hands them.
            const qsizetype aheadBytes
                = (ahead + BytesPerFrame - 1) / BytesPerFrame * BytesPerFrame;
            appendFrames(nextLeft, nextRight,
                QByteArrayView(sound).sliced(from + bytes, aheadBytes),
                QByteArrayView(errors).sliced((from + bytes) / 8, aheadBytes / 8),
                unreadable >> (at + count));
            QList<int> pieceCounts
                = pieces.conceal(piece, pieceErrors, unreadable >> at, nextLeft, nextRight);
            if (pieceCounts.isEmpty())
                pieceCounts.fill(0, count);
            counts += pieceCounts;
            heard += piece;
            at += count;
        }
        QCOMPARE(channelOfSound(heard, 0), channelOfSound(wholeSound, 0));
        QCOMPARE(channelOfSound(heard, 1), channelOfSound(wholeSound, 1));
        QCOMPARE(counts, wholeCounts);
        QCOMPARE(wholeCounts.at(4), FrameSamples);
        QCOMPARE(wholeCounts.at(0), 2); // 586 and 587
        QCOMPARE(wholeCounts.at(7), 2);
    }

    void silenceWithoutItsEndFadesTheMusicIn()
    {
        // Frame 1 lost and taken while frame 2 was not read yet: the music fades in after it.
        const std::vector<int> left = musicLike(3 * FrameSamples, 8, 20000);
        const QByteArray sound = stereoOf(left, left);
        Concealer concealer;
        QByteArray first = sound.first(qsizetype(2) * BytesPerFrame);
        std::memset(first.data() + BytesPerFrame, 0, BytesPerFrame);
        concealer.conceal(first, {}, 1U << 1, {}, {});
        QByteArray second = sound.sliced(qsizetype(2) * BytesPerFrame);
        const QList<int> counts = concealer.conceal(second, {}, 0, {}, {});
        QCOMPARE(counts, QList {RampSamples});
        std::vector<int> heard = channelOfSound(first + second, 0);
        QCOMPARE(heard[size_t(2 * FrameSamples - 1)], 0);
        QVERIFY(largestStep(heard) <= 2 * largestStep(left));
        for (int i = 2 * FrameSamples + RampSamples; i < 3 * FrameSamples; ++i)
            QCOMPARE(heard[size_t(i)], left[size_t(i)]);
    }
};

QTEST_APPLESS_MAIN(TestConcealment)
#include "tst_concealment.moc"
