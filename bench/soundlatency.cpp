// SPDX-License-Identifier: GPL-3.0-or-later
// bench_sound: how long after a click the sink plays what the click asked for.
//
//   bench_sound sound X Y     first non-silent sample after a click at screen X,Y
//   bench_sound tone HZ X Y   onset of a tone of HZ after a click at screen X,Y
//
// Records the sink's monitor and, once the recording flows, clicks through the XTest extension
// (as xdotool does, but without its start-up in the measured time: on a busy machine that alone
// takes ~100 ms). The click's moment is taken just before the press is sent: the player may
// well have handled the click before a round trip to the server comes back to us. Prints the
// milliseconds from there to the event, by the arrival of the recording's piece that holds it,
// or "none" when nothing is heard within five seconds. The null sink mixes a new stream in at
// once and its monitor hands it over in ~10 ms pieces, so this is the player's own delay plus at
// most one piece. BENCH_TRACE=1 prints the recording's level around the event.

#include "recorder.h"
#include "tonedetect.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

struct DisplayCloser
{
    void operator()(Display *display) const { XCloseDisplay(display); }
};

int usage()
{
    std::fputs("usage: bench_sound sound X Y\n"
               "       bench_sound tone HZ X Y\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return usage();
    const std::string mode = argv[1];
    double hz = 0;
    int next = 2;
    if (mode == "tone" && argc == 5) {
        hz = std::atof(argv[2]);
        next = 3;
    } else if (mode != "sound" || argc != 4) {
        return usage();
    }
    const int x = std::atoi(argv[next]), y = std::atoi(argv[next + 1]);

    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    int eventBase, errorBase, major, minor;
    if (!display || !XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor)) {
        std::fputs("bench_sound: no X display with the XTest extension\n", stderr);
        return 1;
    }
    Recorder recorder;
    if (!recorder.start() || !recorder.waitUntilFlowing(std::chrono::seconds(10))) {
        std::fputs("bench_sound: the sink's monitor does not deliver\n", stderr);
        return 1;
    }
    XTestFakeMotionEvent(display.get(), -1, x, y, CurrentTime);
    XSync(display.get(), False);
    const SteadyTime clicked = std::chrono::steady_clock::now();
    XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
    XSync(display.get(), False);
    const SteadyTime deadline = clicked + std::chrono::seconds(5);

    std::optional<std::size_t> found;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<float> frames = recorder.frames();
        const std::size_t from = recorder.frameAt(clicked);
        found = mode == "sound" ? firstSound(frames, from) : toneOnset(frames, from, hz);
    }
    if (!found) {
        std::puts("none");
        return 0;
    }
    // By arrival: a new stream's first sound can reach the monitor in one larger piece, which
    // back-dating would place before the click.
    const double ms
        = std::chrono::duration<double, std::milli>(recorder.arrivalOfFrame(*found) - clicked)
              .count();
    std::printf("%.1f\n", ms);
    // Nothing in this program changes its environment, so no thread can race this read.
    if (std::getenv("BENCH_TRACE")) { // NOLINT(concurrency-mt-unsafe)
        // Peak level in 2 ms steps around the event, with each step's time from the click.
        const std::vector<float> frames = recorder.frames();
        const std::size_t begin = recorder.frameAt(clicked - std::chrono::milliseconds(30));
        for (std::size_t i = begin; i + 88 < frames.size() && i < *found + 441; i += 88) {
            float peak = 0;
            for (std::size_t j = i; j < i + 88; ++j)
                peak = std::max(peak, std::abs(frames[j]));
            std::fprintf(stderr, "%+7.1f ms %6.0f\n",
                std::chrono::duration<double, std::milli>(recorder.arrivalOfFrame(i) - clicked)
                    .count(),
                peak);
        }
    }
    return 0;
}
