// SPDX-License-Identifier: GPL-3.0-or-later
// bench_position: how far the device's reported position is from what the sink plays.
//
//   bench_position DISC.cue HZ...   (one tone per track, in track order)
//
// Plays the disc from its start through the device library, the way the player does, and
// samples the position it reports every millisecond, time-stamped. Meanwhile the sink's monitor
// is recorded with arrival times. Each track's tone begins exactly at the track's first frame,
// so the moment its onset is heard at the sink is a moment whose true position is known: the
// track's start. The error is what the device reported at that moment minus that start.
// Positive: the device runs ahead of the sound. The first track's onset measures the start of
// playback, the others the steady state. Prints the per-track errors to stderr and the largest
// in magnitude, in milliseconds, to stdout.

#include "recorder.h"
#include "tmediaplayer.h"
#include "tonedetect.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Sample
{
    SteadyTime time;
    int frame;
};

/// The last position reported at or before `time`.
int reportedAt(const std::vector<Sample> &samples, SteadyTime time)
{
    int frame = samples.front().frame;
    for (const Sample &s : samples) {
        if (s.time > time)
            break;
        frame = s.frame;
    }
    return frame;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: bench_position DISC.cue HZ...\n", stderr);
        return 2;
    }
    std::vector<double> tones;
    for (int i = 2; i < argc; ++i)
        tones.push_back(std::atof(argv[i]));

    Recorder recorder;
    if (!recorder.start() || !recorder.waitUntilFlowing(std::chrono::seconds(10))) {
        std::fputs("bench_position: the sink's monitor does not deliver\n", stderr);
        return 1;
    }
    TMediaPlayer player(QString::fromLocal8Bit(argv[1]));
    player.open();
    const Toc toc = player.toc();
    if (toc.trackCount() != int(tones.size())) {
        std::fputs("bench_position: one tone per track, please\n", stderr);
        return 2;
    }

    std::vector<Sample> samples;
    const SteadyTime started = std::chrono::steady_clock::now();
    player.play();
    const auto length = std::chrono::milliseconds(
        qint64(toc.leadOut - toc.tracks.front().start) * 1000 / FramesPerSecond + 500);
    while (std::chrono::steady_clock::now() - started < length) {
        samples.push_back({std::chrono::steady_clock::now(), player.positionFrame()});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    player.stop();
    recorder.stop();

    const std::vector<float> frames = recorder.frames();
    std::size_t from = recorder.frameAt(started);
    double worst = 0;
    for (int k = 0; k < toc.trackCount(); ++k) {
        const auto onset = toneOnset(frames, from, tones[std::size_t(k)]);
        if (!onset) {
            std::fprintf(stderr, "track %d: tone not heard\n", k + 1);
            std::puts("none");
            return 0;
        }
        const SteadyTime heard = recorder.timeOfFrame(*onset);
        const int reported = reportedAt(samples, heard);
        const double error = double(reported - toc.tracks[k].start) * 1000.0 / FramesPerSecond;
        std::fprintf(stderr, "track %d: heard %.0f ms after play, device said %+.0f ms\n", k + 1,
            std::chrono::duration<double, std::milli>(heard - started).count(), error);
        if (std::fabs(error) > std::fabs(worst))
            worst = error;
        from = *onset + Recorder::Rate / 2;
    }
    std::printf("%.1f\n", worst);
    return 0;
}
