// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

// Captures a parec child's output through a pipe and turns it into mono samples that can be looked
// up by time. A reader thread appends samples to m_frames and, for each piece read, a time and
// running total to m_arrivals; one mutex guards both, so callers may query while recording
// continues. Lookups translate between sample index and time through those totals. The recording
// stays readable after stop(), which the destructor repeats harmlessly.
Recorder::~Recorder()
{
    stop();
}

bool Recorder::start(const std::string &source)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    m_pid = fork();
    if (m_pid < 0)
        return false;
    if (m_pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        const std::string device = "--device=" + source;
        execlp("parec", "parec", "--latency-msec=10", device.c_str(), "--format=s16le",
            "--rate=44100", "--channels=2", "--raw", static_cast<char *>(nullptr));
        // Reached only if execlp fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this write end, read() could never report end of file after the child
    // exits.
    close(pipeFds[1]);
    m_fd = pipeFds[0];
    // Set before the thread exists, or readLoop() could see false and end at once.
    m_running = true;
    m_reader = std::thread([this] { readLoop(); });
    return true;
}

void Recorder::readLoop()
{
    std::vector<char> buffer(1 << 16);
    std::vector<char> carry; // half a stereo frame left from the previous piece
    while (m_running) {
        pollfd p {m_fd, POLLIN, 0};
        // The 100 ms limit lets the loop notice a cleared m_running even when no data comes.
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t got = read(m_fd, buffer.data(), buffer.size());
        // Stamped before taking the lock, so waiting for a reader of the data does not count as
        // arrival delay.
        const SteadyTime now = std::chrono::steady_clock::now();
        if (got <= 0)
            break;
        carry.insert(carry.end(), buffer.data(), buffer.data() + got);
        // A stereo frame is 4 bytes: 4098 bytes give 1024 frames and leave 2 bytes for the next
        // read.
        const std::size_t whole = carry.size() / 4;
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < whole; ++i) {
            std::int16_t left, right;
            std::memcpy(&left, carry.data() + 4 * i, 2);
            std::memcpy(&right, carry.data() + 4 * i + 2, 2);
            m_frames.push_back((float(left) + float(right)) / 2.0f);
        }
        carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(whole * 4));
        m_arrivals.push_back({now, m_frames.size()});
    }
}

bool Recorder::waitUntilFlowing(std::chrono::milliseconds timeout)
{
    // An idle null sink sleeps and parec starts in bursts: wait for half a second of steady data.
    const SteadyTime deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t mark = 0;
    SteadyTime markTime = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::size_t count = frameCount();
        if (count == 0) {
            markTime = std::chrono::steady_clock::now();
            continue;
        }
        if (mark == 0) {
            mark = count;
            markTime = std::chrono::steady_clock::now();
            continue;
        }
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - markTime).count();
        if (seconds >= 0.5) {
            const double rate = double(count - mark) / seconds;
            // The bar is 39690 frames per second; a slower stretch restarts the measurement from
            // the current count.
            if (rate > 0.9 * Rate)
                return true;
            mark = count;
            markTime = std::chrono::steady_clock::now();
        }
    }
    return false;
}

void Recorder::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        m_running = false;
        // Join before closing m_fd below, as the reader still polls that descriptor.
        if (m_reader.joinable())
            m_reader.join();
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

std::vector<float> Recorder::frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::size_t Recorder::frameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}

std::vector<Recorder::Arrival>::const_iterator Recorder::pieceOf(std::size_t index) const
{
    // Finds the first piece whose endFrame exceeds index: with ends 441 and 882, frame 441 belongs
    // to the second. Callers hold m_mutex and ensure m_arrivals is not empty.
    auto piece = std::upper_bound(m_arrivals.begin(), m_arrivals.end(), index,
        [](std::size_t i, const Arrival &a) { return i < a.endFrame; });
    return piece == m_arrivals.end() ? std::prev(m_arrivals.end()) : piece;
}

SteadyTime Recorder::timeOfFrame(std::size_t index) const
{
    std::lock_guard lock(m_mutex);
    if (m_arrivals.empty())
        return {};
    const auto piece = pieceOf(index);
    const double behind = double(piece->endFrame) - double(index);
    return piece->time
        - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(behind / Rate));
}

SteadyTime Recorder::arrivalOfFrame(std::size_t index) const
{
    std::lock_guard lock(m_mutex);
    return m_arrivals.empty() ? SteadyTime {} : pieceOf(index)->time;
}

std::size_t Recorder::frameAt(SteadyTime time) const
{
    std::lock_guard lock(m_mutex);
    // The first piece that arrived at or after `time`; its frames were heard around then.
    for (const Arrival &a : m_arrivals) {
        if (a.time >= time) {
            const std::size_t pieceStart = &a == m_arrivals.data() ? 0 : (&a - 1)->endFrame;
            const double late = std::chrono::duration<double>(a.time - time).count();
            const std::size_t back = std::size_t(late * Rate);
            // With ends 441 and 882 and the second piece 4 ms after time, back is 176 and the
            // result 706; at 15 ms the estimate 221 is raised to 441.
            const std::size_t estimate = a.endFrame > back ? a.endFrame - back : 0;
            return std::max(pieceStart, estimate);
        }
    }
    return m_frames.size();
}
