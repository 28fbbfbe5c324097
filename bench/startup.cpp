// SPDX-License-Identifier: GPL-3.0-or-later
// bench_startup: time from exec to a window being mapped and painted.
//
//   bench_startup X Y W H -- COMMAND...
//
// Runs COMMAND and watches the X server: "mapped" is the MapNotify of a top-level window at
// least half the expected size (Qt also maps helper windows of 1 x 1); "painted" is the first
// moment the W x H area at X,Y of the screen differs from what it showed before the start in at
// least half of its pixels and is no longer one flat colour (a window's background fill alone
// is flat; the program's own drawing is not). Without a window manager a window's X geometry is
// its client area at the place the program asked for. Prints "MAPPED_MS PAINTED_MS" (or "none"
// after 20 s) and ends COMMAND.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct ImageDeleter
{
    void operator()(XImage *image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageDeleter>;

struct DisplayCloser
{
    void operator()(Display *display) const { XCloseDisplay(display); }
};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool looksPainted(XImage *before, XImage *now)
{
    const long pixels = long(now->width) * now->height;
    long changed = 0;
    bool flat = true;
    const unsigned long first = XGetPixel(now, 0, 0);
    for (int y = 0; y < now->height; ++y) {
        for (int x = 0; x < now->width; ++x) {
            const unsigned long pixel = XGetPixel(now, x, y);
            changed += pixel != XGetPixel(before, x, y);
            flat = flat && pixel == first;
        }
    }
    return !flat && changed * 2 >= pixels;
}

void endChild(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
        std::fputs("usage: bench_startup X Y W H -- COMMAND...\n", stderr);
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);

    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fputs("bench_startup: no X display\n", stderr);
        return 1;
    }
    Display *dpy = display.get();
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    const Image before(XGetImage(dpy, root, x, y, width, height, AllPlanes, ZPixmap));
    XSync(dpy, False);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[6], argv + 6);
        _exit(127);
    }
    const Clock::time_point deadline = start + std::chrono::seconds(20);

    double mapped = -1;
    while (mapped < 0 && Clock::now() < deadline) {
        if (!XPending(dpy)) {
            pollfd p {ConnectionNumber(dpy), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type != MapNotify)
            continue;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(dpy, event.xmap.window, &attributes)
            && attributes.width * 2 >= width && attributes.height * 2 >= height)
            mapped = msSince(start);
    }

    double painted = -1;
    while (mapped >= 0 && Clock::now() < deadline) {
        const Image now(XGetImage(dpy, root, x, y, width, height, AllPlanes, ZPixmap));
        if (now && looksPainted(before.get(), now.get())) {
            painted = msSince(start);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    endChild(pid);
    if (painted < 0) {
        std::puts("none");
        return 0;
    }
    std::printf("%.1f %.1f\n", mapped, painted);
    return 0;
}
