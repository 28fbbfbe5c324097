// SPDX-License-Identifier: GPL-3.0-or-later
// The CD de-emphasis filter against the analog curve it stands for, and at the edges of the
// 16-bit range.

#include "deemphasis.h"

#include <QList>
#include <QTest>

#include <cmath>
#include <complex>
#include <numbers>

namespace {
constexpr double Rate = 44100;

/// The analog de-emphasis response, (1 + j2πf·15 µs) / (1 + j2πf·50 µs), in dB.
double analogDb(double frequency)
{
    const double w = 2 * std::numbers::pi * frequency;
    const std::complex<double> h
        = std::complex<double>(1, w * 15e-6) / std::complex<double>(1, w * 50e-6);
    return 20 * std::log10(std::abs(h));
}

/// Interleaved stereo: `left` on the left channel, `right` on the right.
QList<qint16> stereo(const QList<qint16> &left, const QList<qint16> &right)
{
    QList<qint16> samples(left.size() * 2);
    for (qsizetype i = 0; i < left.size(); ++i) {
        samples[2 * i] = left[i];
        samples[2 * i + 1] = right[i];
    }
    return samples;
}

QList<qint16> sine(double frequency, double amplitude, int frames)
{
    QList<qint16> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[i] = qint16(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency * i / Rate)));
    return samples;
}

QList<qint16> channel(const QList<qint16> &samples, int which)
{
    QList<qint16> one(samples.size() / 2);
    for (qsizetype i = 0; i < one.size(); ++i)
        one[i] = samples[2 * i + which];
    return one;
}

/// Level of `frequency` in `samples` (from `from` on), by correlation with a sine and a cosine.
double level(const QList<qint16> &samples, double frequency, int from)
{
    double re = 0;
    double im = 0;
    for (qsizetype i = from; i < samples.size(); ++i) {
        const double phase = 2 * std::numbers::pi * frequency * double(i) / Rate;
        re += samples[i] * std::cos(phase);
        im += samples[i] * std::sin(phase);
    }
    return std::hypot(re, im);
}

QList<qint16> filtered(QList<qint16> samples)
{
    Deemphasis filter;
    filter.process(samples.data(), int(samples.size() / 2));
    return samples;
}
} // namespace

class TestDeemphasis : public QObject
{
    Q_OBJECT

private slots:
    void followsTheAnalogCurve_data();
    void followsTheAnalogCurve();
    void trebleAgainstMidrange();
    void channelsAreIndependent();
    void piecesMatchTheWhole();
    void resetForgetsThePast();
    void fullScale_data();
    void fullScale();
};

void TestDeemphasis::followsTheAnalogCurve_data()
{
    QTest::addColumn<double>("frequency");
    // Around both corners (3.18 kHz and 10.6 kHz) and up the band.
    for (double f :
        {50.0, 440.0, 1000.0, 2000.0, 3183.0, 5000.0, 7000.0, 10000.0, 10610.0, 13000.0, 16000.0})
        QTest::addRow("%g Hz", f) << f;
}

void TestDeemphasis::followsTheAnalogCurve()
{
    QFETCH(double, frequency);
    constexpr int Frames = 44100;
    const QList<qint16> tone = sine(frequency, 20000, Frames);
    const QList<qint16> inverted = sine(frequency, -20000, Frames);
    const QList<qint16> out = filtered(stereo(tone, inverted));
    // The filter settles within a few samples; skip them all the same.
    constexpr int Settle = 1000;
    for (int which : {0, 1}) {
        const QList<qint16> in = which == 0 ? tone : inverted;
        const double gain = 20
            * std::log10(
                level(channel(out, which), frequency, Settle) / level(in, frequency, Settle));
        QVERIFY2(std::abs(gain - analogDb(frequency)) < 0.3,
            qPrintable(QStringLiteral("channel %1: %2 dB, the analog curve %3 dB")
                           .arg(which)
                           .arg(gain)
                           .arg(analogDb(frequency))));
    }
}

void TestDeemphasis::trebleAgainstMidrange()
{
    // What a listener hears: 10 kHz about 7.2 dB down on 1 kHz.
    constexpr int Frames = 44100;
    const auto gainAt = [](double frequency) {
        const QList<qint16> tone = sine(frequency, 20000, Frames);
        const QList<qint16> out = channel(filtered(stereo(tone, tone)), 0);
        return 20 * std::log10(level(out, frequency, 1000) / level(tone, frequency, 1000));
    };
    const double difference = gainAt(10000) - gainAt(1000);
    QVERIFY2(std::abs(difference - (analogDb(10000) - analogDb(1000))) < 0.3,
        qPrintable(QString::number(difference)));
    QVERIFY(difference < -7.0 && difference > -7.5);
}

void TestDeemphasis::channelsAreIndependent()
{
    const QList<qint16> tone = sine(5000, 30000, 2000);
    const QList<qint16> out = filtered(stereo(tone, QList<qint16>(tone.size(), 0)));
    QCOMPARE(channel(out, 1), QList<qint16>(tone.size(), 0));
    QVERIFY(level(channel(out, 0), 5000, 0) > 0);
}

void TestDeemphasis::piecesMatchTheWhole()
{
    const QList<qint16> samples = stereo(sine(3000, 25000, 4000), sine(9000, -12000, 4000));
    const QList<qint16> whole = filtered(samples);

    QList<qint16> pieces = samples;
    Deemphasis filter;
    int frame = 0;
    for (int size : {1, 0, 7, 588, 1000, 2404}) {
        filter.process(pieces.data() + 2 * qsizetype(frame), size);
        frame += size;
    }
    QCOMPARE(frame, 4000);
    QCOMPARE(pieces, whole);
}

void TestDeemphasis::resetForgetsThePast()
{
    const QList<qint16> loud = stereo(sine(200, 32000, 500), sine(300, -32000, 500));
    const QList<qint16> next = stereo(sine(1000, 8000, 500), sine(1500, 8000, 500));
    const QList<qint16> fresh = filtered(next);

    Deemphasis filter;
    QList<qint16> first = loud;
    filter.process(first.data(), 500);
    QList<qint16> carried = next;
    filter.process(carried.data(), 500);
    QVERIFY(carried != fresh); // the loud block still rings into the next one

    filter.process(first.data(), 500);
    filter.reset();
    QList<qint16> afterReset = next;
    filter.process(afterReset.data(), 500);
    QCOMPARE(afterReset, fresh);
}

void TestDeemphasis::fullScale_data()
{
    QTest::addColumn<QList<qint16>>("input");
    QTest::addColumn<QList<qint16>>("settlesTo"); // the last few samples, per channel

    constexpr int Frames = 400;
    const auto constant = [](qint16 value) { return QList<qint16>(Frames, value); };
    const auto steps = [](qint16 from, qint16 to) {
        QList<qint16> samples(Frames, from);
        std::fill(samples.begin() + Frames / 2, samples.end(), to);
        return samples;
    };
    QList<qint16> nyquist(Frames);
    for (int i = 0; i < Frames; ++i)
        nyquist[i] = i % 2 ? qint16(-32768) : qint16(32767);

    // The gain at 0 Hz is 1: full scale comes out as full scale, and rounding (not truncation)
    // keeps the smallest steps.
    QTest::newRow("full scale") << stereo(constant(32767), constant(-32768))
                                << QList<qint16> {32767, -32768};
    QTest::newRow("one step") << stereo(constant(1), constant(-1)) << QList<qint16> {1, -1};
    QTest::newRow("bottom to top")
        << stereo(steps(-32768, 32767), steps(32767, -32768)) << QList<qint16> {32767, -32768};
    QTest::newRow("alternating full scale")
        << stereo(nyquist, nyquist) << QList<qint16>(); // no single value to settle to
}

void TestDeemphasis::fullScale()
{
    QFETCH(QList<qint16>, input);
    QFETCH(QList<qint16>, settlesTo);
    const QList<qint16> out = filtered(input);
    const qsizetype frames = out.size() / 2;
    for (int which : {0, 1}) {
        const QList<qint16> in = channel(input, which);
        const QList<qint16> o = channel(out, which);
        // Every output is a weighted mean of the inputs so far (and the silence before): no
        // overshoot, so nothing to overflow.
        int low = 0;
        int high = 0;
        for (qsizetype i = 0; i < frames; ++i) {
            low = std::min<int>(low, in[i]);
            high = std::max<int>(high, in[i]);
            QVERIFY2(o[i] >= low && o[i] <= high,
                qPrintable(QStringLiteral("frame %1: %2").arg(i).arg(o[i])));
            const bool held = i >= 2 && in[i] == in[i - 1] && in[i - 1] == in[i - 2];
            if (held) // after a step the output only closes in
                QVERIFY2(std::abs(o[i] - in[i]) <= std::abs(o[i - 1] - in[i]),
                    qPrintable(QString::number(i)));
        }
        if (!settlesTo.isEmpty())
            QCOMPARE(o.last(), settlesTo[which]);
        else // 22.05 kHz: the curve's bottom, about a third of full scale
            QVERIFY2(std::abs(std::abs(o.last()) / 32767.0 - 0.337) < 0.02,
                qPrintable(QString::number(o.last())));
    }
}

QTEST_APPLESS_MAIN(TestDeemphasis)
#include "tst_deemphasis.moc"
