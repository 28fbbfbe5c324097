// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using SteadyTime = std::chrono::steady_clock::time_point;

/// Records what the sink plays, through `parec` on its monitor, and remembers when each piece
/// of the recording arrived.
///
/// parec hands over the monitor's data about every 10 ms (it is asked for that latency); a
/// reader thread stamps each piece as it arrives, so the time a sample was heard is estimated
/// from the arrival of the piece it came in, less the samples that followed it in that piece.
/// The estimate lags the sink by the monitor's own latency (~10 ms), the same for every figure.
///
/// Lifecycle: start() spawns parec; waitUntilFlowing() returns once the idle sink has woken up;
/// the recording grows until stop() (also called by the destructor).
class Recorder
{
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    /// Starts parec on `source`; false when it cannot be started.
    bool start(const std::string &source = "cdsink.monitor");
    /// Waits until data flows steadily; false after `timeout`.
    bool waitUntilFlowing(std::chrono::milliseconds timeout);
    void stop();

    /// Mono frames (the two channels averaged) recorded so far.
    std::vector<float> frames() const;
    std::size_t frameCount() const;
    /// When frame `index` was heard, estimated from the arrival of the piece that held it less
    /// the frames after it in that piece. Sound for a stream that has just started may reach the
    /// monitor in one larger piece (the server rewinds and mixes it in at once), which this
    /// dates too early: use it on a steady stream.
    SteadyTime timeOfFrame(std::size_t index) const;
    /// When the piece that held frame `index` arrived: late by at most one piece (~10 ms),
    /// never early.
    SteadyTime arrivalOfFrame(std::size_t index) const;
    /// The first frame recorded at or after `time` (the frame count when none is yet).
    std::size_t frameAt(SteadyTime time) const;

    static constexpr int Rate = 44100;

private:
    struct Arrival
    {
        SteadyTime time;
        std::size_t endFrame; ///< frames recorded once this piece was in
    };
    /// The piece that held frame `index` (the last one for a frame not recorded yet).
    std::vector<Arrival>::const_iterator pieceOf(std::size_t index) const;
    void readLoop();

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::atomic<bool> m_running {false};
    mutable std::mutex m_mutex;
    std::vector<float> m_frames;
    std::vector<Arrival> m_arrivals;
};
