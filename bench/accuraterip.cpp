// SPDX-License-Identifier: GPL-3.0-or-later
// bench_accuraterip: what checking a track against AccurateRip costs the thread that does it.
//
//   bench_accuraterip [MINUTES]   (default 5)
//
// Feeds a track of noise MINUTES long, with the offset range around it, to the search in the
// pieces of 25 frames the reader hands on, with entries that the guide frame points at (so that
// v2 is summed at the preferred offsets and at the guided ones, as on a real disc), then asks
// for the result. Prints the CPU time a second of sound costs, in microseconds, and that as a
// share of the second; the result's text goes to stderr, to show the search found the offset.

#include "accurateripchecksum.h"
#include "accurateripsearch.h"

#include <QByteArray>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 5;
    if (minutes < 1)
        return 2;
    constexpr int R = AccurateRipMaxOffset;
    const qint64 samples = qint64(minutes) * 60 * SampleRate;
    const qint64 total = samples + 2 * qint64(R);
    QByteArray bytes(qsizetype(total) * 4, Qt::Uninitialized);
    quint32 seed = 2024;
    for (qsizetype at = 0; at < bytes.size(); at += 4) {
        seed = seed * 1664525U + 1013904223U;
        qToLittleEndian(seed, bytes.data() + at);
    }

    // The entry a pressing 667 samples off would have, summed apart with the plain checksum.
    const int shift = 667;
    const AccurateRipWindow window = accurateRipWindow(samples, false, false);
    AccurateRipChecksum expected(window, shift);
    expected.add(-R, bytes);
    quint32 guide = 0;
    const qsizetype guideAt = (qsizetype(AccurateRipGuideFrame) * SamplesPerFrame + shift + R) * 4;
    for (qsizetype i = 0; i < SamplesPerFrame; ++i)
        guide += quint32(i + 1) * qFromLittleEndian<quint32>(bytes.constData() + guideAt + 4 * i);

    const double start = cpuSeconds();
    AccurateRipSearch search(window, -R, {-6, 102});
    search.setEntries({{9, expected.v2(), guide}, {3, expected.v1() ^ 1, guide ^ 1}});
    constexpr qsizetype Piece = qsizetype(25) * SamplesPerFrame * 4;
    for (qsizetype at = 0; at < bytes.size(); at += Piece)
        search.add(QByteArrayView(bytes).sliced(at, std::min(Piece, bytes.size() - at)));
    const AccurateRipResult result = search.result();
    const double spent = cpuSeconds() - start;

    const double seconds = double(samples) / SampleRate;
    std::fprintf(stderr, "%s (v2 summed at %zu offsets)\n", qPrintable(accurateRipText(result)),
        search.candidates().size());
    std::printf("%.1f us of CPU a second of sound (%.4f%%)\n", spent / seconds * 1e6,
        spent / seconds * 100);
    return result.offset == shift ? 0 : 1;
}
