// SPDX-License-Identifier: GPL-3.0-or-later
// bench_drive: the player on a CD drive emulated with umockdev; runs under umockdev-wrapper, as
// the drive tests do, and the player it starts inherits the preload and the drive.
//
//   bench_drive gaps SECONDS X Y PLAYER CUE   gaps heard while the drive stalls 3 s every 20 s
//   bench_drive cpu SECONDS X Y PLAYER CUE    CPU playing from the drive, then from the image
//   bench_drive idle SECONDS PLAYER CUE       CPU idle on the drive with the disc, empty, and
//                                             on the image
//   bench_drive scratch FAILMS X Y CUE COMMAND...
//                                             a disc played to its end with a 30-frame scratch
//                                             5 s in whose failed reads take FAILMS each (-1: no
//                                             scratch, "damage": soft damage in its place, a
//                                             tenth of its samples wrong and flagged in the
//                                             drive's C2 error pointers); COMMAND's "%dev" is
//                                             the drive
//   bench_drive failtrack FAILMS HZ X Y CUE COMMAND...
//                                             the disc played with its second track failing
//                                             every read, each failed read taking FAILMS; HZ
//                                             is the third track's tone
//   bench_drive quit FAILMS X Y PX PY PLAYER CUE
//                                             Quit (the power key at PX,PY) a second into a
//                                             read that fails after FAILMS, every read failing
//
// The player starts in its own folder (it reads main.bmp there) and, for gaps and cpu, is
// clicked at screen X,Y (its Play button). gaps records the sink from the first sound for
// SECONDS and prints "gaps N ms M stalls S": N runs of silence of 10 ms or more (M ms in all)
// while the drive held S reads back. cpu and idle print their figures, CPU seconds per minute
// over SECONDS each. CPU is the player's threads' time on a CPU (/proc's schedstat, counted in
// nanoseconds by the scheduler, not sampled at the tick); both runs of a pair run under the
// same preload, so the drive's own cost is all that differs. scratch starts COMMAND (the player,
// clicked at X,Y, or a peer that plays as it starts: X and Y "-") and prints "first_ms F
// silence_ms S read_ratio R before_play B": the first sound after the click (or the start), the
// silence heard over the disc's length from there, READ CD frames per frame of the disc, and
// READ CDs before the click, then "edge_step E music_step M": the largest step between two
// samples heard about the scratch (the channels averaged, in 16-bit units) and in the music
// before it; with "damage", then "error_db E line_db L mute_db M": the error heard over the
// damaged frames in dB of the music there (the recording lined up with the disc), and what a
// line between each damaged sample's neighbours, or muting them, would leave. failtrack starts
// COMMAND as scratch does and prints "third_ms T due_ms D late_ms L read_ratio R": when the third
// track's tone was heard after the first sound, when it was due, the difference, and READ CD
// frames per frame of the disc up to then; -1 when it was not heard within FailTrackWaitS of its
// time, or nothing was heard at all within 90 s of the start. quit prints "gone_s G next_window W":
// the seconds from the click on the power key until the process is gone, and whether a player
// started 0.5 s after the click showed its window (1) or not (0). It measures; it does not judge.

#include "emulateddrive.h"
#include "recorder.h"
#include "tonedetect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

constexpr int StallEveryMs = 20000;
constexpr int StallMs = 3000;
constexpr std::size_t GapWindow = Recorder::Rate / 100; // 10 ms
constexpr float SilenceLevel = 64.0f;
// The scratch: 30 frames (0.4 s), 5 s into the disc.
constexpr int ScratchFirst = 5 * 75;
constexpr int ScratchFrames = 30;
// How long past its time failtrack waits for the third track: a peer may crawl for minutes.
constexpr int FailTrackWaitS = 180;

struct Options
{
    QString mode;
    int seconds = 0;
    int x = 0;
    int y = 0;
    QString player;
    QString cue;
};

int fail(const char *why)
{
    std::fprintf(stderr, "bench_drive: %s\n", why);
    return 1;
}

int usage()
{
    std::fputs("usage: bench_drive gaps|cpu SECONDS X Y PLAYER CUE\n"
               "       bench_drive idle SECONDS PLAYER CUE\n"
               "       bench_drive scratch FAILMS X|- Y|- CUE COMMAND...\n"
               "       bench_drive failtrack FAILMS HZ X|- Y|- CUE COMMAND...\n"
               "       bench_drive quit FAILMS X Y PX PY PLAYER CUE\n",
        stderr);
    return 2;
}

std::optional<Options> parse(const QStringList &arguments)
{
    Options options;
    options.mode = arguments.value(1);
    options.seconds = arguments.value(2).toInt();
    const bool clicked
        = options.mode == QLatin1String("gaps") || options.mode == QLatin1String("cpu");
    if (clicked && arguments.size() == 7) {
        options.x = arguments.at(3).toInt();
        options.y = arguments.at(4).toInt();
        options.player = arguments.at(5);
        options.cue = arguments.at(6);
    } else if (options.mode == QLatin1String("idle") && arguments.size() == 5) {
        options.player = arguments.at(3);
        options.cue = arguments.at(4);
    } else {
        return std::nullopt;
    }
    if (options.seconds <= 0)
        return std::nullopt;
    return options;
}

bool xdotool(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

/// Nanoseconds the process's threads have spent on a CPU so far.
qint64 cpuNanoseconds(qint64 pid)
{
    qint64 total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (file.open(QIODevice::ReadOnly))
            total += file.readLine(64).split(' ').value(0).toLongLong();
    }
    return total;
}

/// CPU seconds per minute the process spends over `seconds`.
double cpuPerMinute(qint64 pid, int seconds)
{
    const qint64 before = cpuNanoseconds(pid);
    QThread::sleep(seconds);
    const qint64 after = cpuNanoseconds(pid);
    return double(after - before) / 1e9 * 60.0 / seconds;
}

/// The player, started on `source` in its own folder, with its window on the screen.
class Player
{
public:
    Player(const QString &program, const QStringList &arguments)
    {
        const QFileInfo file(program);
        m_process.setWorkingDirectory(file.absolutePath());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(file.isFile() ? file.absoluteFilePath() : program, arguments);
    }
    ~Player()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    bool waitForStart() { return m_process.waitForStarted(5000); }
    bool waitForWindow()
    {
        if (!m_process.waitForStarted(5000))
            return false;
        const QString pid = QString::number(m_process.processId());
        for (int tries = 0; tries < 300; ++tries) {
            if (xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), pid}))
                return true;
            if (m_process.state() != QProcess::Running)
                return false;
            QThread::msleep(100);
        }
        return false;
    }
    qint64 pid() const { return m_process.processId(); }
    /// Whether the process has ended (reaped or not), without the event loop QProcess needs.
    bool gone() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readLine(512);
        const qsizetype state = line.lastIndexOf(") ") + 2;
        return state < 2 || state >= line.size() || line.at(state) == 'Z' || line.at(state) == 'X';
    }

private:
    QProcess m_process;
};

bool click(int x, int y)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
        QStringLiteral("click"), QStringLiteral("1")});
}

/// Waits until the sink plays something, up to `seconds`; the frame it starts at.
std::optional<std::size_t> waitForSound(
    const Recorder &recorder, std::size_t from, int seconds = 15)
{
    for (int tries = 0; tries < seconds * 20; ++tries) {
        if (const auto found = firstSound(recorder.frames(), from))
            return found;
        QThread::msleep(50);
    }
    return std::nullopt;
}

/// Runs of silent 10 ms windows in `frames` from `from` on: how many, and their length in ms.
std::pair<int, int> silentRuns(const std::vector<float> &frames, std::size_t from)
{
    int runs = 0;
    int windows = 0;
    bool inRun = false;
    for (std::size_t start = from; start + GapWindow <= frames.size(); start += GapWindow) {
        float peak = 0;
        for (std::size_t i = start; i < start + GapWindow; ++i)
            peak = std::max(peak, std::abs(frames[i]));
        const bool silent = peak < SilenceLevel;
        if (silent) {
            ++windows;
            runs += inRun ? 0 : 1;
        }
        inRun = silent;
    }
    return {runs, windows * 10};
}

/// The reads the drive held back since `fromMs`.
int stallsServed(const EmulatedDrive &drive, qint64 fromMs)
{
    int stalls = 0;
    for (const EmulatedDrive::Command &read : drive.commands("READ CD", fromMs))
        stalls += read.delayMs > 0 ? 1 : 0;
    return stalls;
}

int gaps(const Options &options)
{
    EmulatedDrive drive;
    if (!drive.insert(options.cue))
        return fail("the disc image cannot be read");
    Recorder recorder;
    if (!recorder.start() || !recorder.waitUntilFlowing(std::chrono::seconds(10)))
        return fail("the sink's monitor does not deliver");
    Player player(options.player, {drive.devicePath()});
    if (!player.waitForWindow())
        return fail("the player shows no window");
    const std::size_t mark = recorder.frameCount();
    if (!click(options.x, options.y))
        return fail("xdotool cannot click");
    const std::optional<std::size_t> first = waitForSound(recorder, mark);
    if (!first)
        return fail("nothing heard after the click");
    // From the first sound on: a drive that stalls while the disc is first read only delays
    // the window's disc, which is not what is measured here.
    drive.stallPeriodically(StallEveryMs, StallMs);
    const qint64 stallsFrom = EmulatedDrive::now();
    QThread::sleep(options.seconds);
    // The last window may hold the sink's own pause between two pieces; it is left out.
    std::vector<float> frames = recorder.frames();
    frames.resize(std::min(frames.size(), *first + std::size_t(options.seconds) * Recorder::Rate));
    const auto [runs, ms] = silentRuns(frames, *first);
    std::printf("gaps %d ms %d stalls %d\n", runs, ms, stallsServed(drive, stallsFrom));
    return 0;
}

/// CPU per minute of the player playing `source`, clicked at X,Y.
std::optional<double> playingCpu(const Options &options, const QString &source)
{
    Player player(options.player, {source});
    if (!player.waitForWindow() || !click(options.x, options.y))
        return std::nullopt;
    QThread::sleep(2);
    return cpuPerMinute(player.pid(), options.seconds);
}

/// CPU per minute of the player idle on `source`.
std::optional<double> idleCpu(const Options &options, const QString &source)
{
    Player player(options.player, {source});
    if (!player.waitForWindow())
        return std::nullopt;
    QThread::sleep(1);
    return cpuPerMinute(player.pid(), options.seconds);
}

int cpu(const Options &options)
{
    EmulatedDrive drive;
    if (!drive.insert(options.cue))
        return fail("the disc image cannot be read");
    const std::optional<double> fromDrive = playingCpu(options, drive.devicePath());
    const std::optional<double> fromImage = playingCpu(options, options.cue);
    if (!fromDrive || !fromImage)
        return fail("the player did not start or could not be clicked");
    std::printf("%.3f %.3f\n", *fromDrive, *fromImage);
    return 0;
}

int idle(const Options &options)
{
    EmulatedDrive drive;
    if (!drive.insert(options.cue))
        return fail("the disc image cannot be read");
    const std::optional<double> withDisc = idleCpu(options, drive.devicePath());
    drive.remove();
    const std::optional<double> empty = idleCpu(options, drive.devicePath());
    const std::optional<double> image = idleCpu(options, options.cue);
    if (!withDisc || !empty || !image)
        return fail("the player did not start");
    std::printf("%.3f %.3f %.3f\n", *withDisc, *empty, *image);
    return 0;
}

/// The largest step between two of `frames`' samples in [from, to).
float largestStep(const std::vector<float> &frames, std::size_t from, std::size_t to)
{
    float step = 0;
    for (std::size_t i = from + 1; i < std::min(to, frames.size()); ++i)
        step = std::max(step, std::abs(frames[i] - frames[i - 1]));
    return step;
}

/// Every tenth sample of the scratch's frames comes back wrong, flagged.
constexpr int DamageEvery = 10;

/// The error heard over the damaged frames in dB of the music there, and what a line between
/// each damaged sample's neighbours and muting the damaged samples would leave: `frames` heard
/// from `first` on, lined up with the disc by the lag (within 100 ms) that matches a stretch of
/// clean music a second in best.
std::array<double, 3> damageErrors(
    const std::vector<float> &frames, std::size_t first, const EmulatedDrive &drive)
{
    const QByteArray pcm = drive.disc().frames(0, drive.disc().leadOut());
    std::vector<float> disc(std::size_t(pcm.size() / 4));
    for (std::size_t i = 0; i < disc.size(); ++i) {
        const auto *sample = reinterpret_cast<const qint16 *>(pcm.constData()) + 2 * i;
        disc[i] = (float(sample[0]) + float(sample[1])) / 2.0f;
    }
    constexpr long Window = 2048;
    constexpr long Reach = Recorder::Rate / 10;
    long lag = 0;
    double best = -1;
    for (long shift = -Reach; shift <= Reach; ++shift) {
        double sum = 0;
        for (long i = 0; i < Window; ++i) {
            const double d = frames[std::size_t(long(first) + Recorder::Rate + i)]
                - disc[std::size_t(Recorder::Rate + shift + i)];
            sum += d * d;
        }
        if (best < 0 || sum < best) {
            best = sum;
            lag = shift;
        }
    }
    double music = 0;
    std::array<double, 3> error {};
    const std::size_t begin = std::size_t(ScratchFirst) * 588;
    for (std::size_t p = begin; p < begin + std::size_t(ScratchFrames) * 588; ++p) {
        const double want = disc[p];
        const auto index = std::size_t(long(first) + long(p) - lag);
        const double got = index < frames.size() ? frames[index] : 0.0;
        music += want * want;
        error[0] += (got - want) * (got - want);
        if ((p - begin) % DamageEvery == 0) {
            const double line = (disc[p - 1] + disc[p + 1]) / 2;
            error[1] += (line - want) * (line - want);
            error[2] += want * want;
        }
    }
    for (double &value : error)
        value = 10 * std::log10(std::max(value, 1e-9) / music);
    return error;
}

/// The disc played from the drive as the command plays it, with a scratch or without.
int scratch(const QStringList &arguments)
{
    if (arguments.size() < 7)
        return usage();
    const bool damaged = arguments.at(2) == QLatin1String("damage");
    const int failMs = damaged ? -1 : arguments.at(2).toInt();
    const bool clicked = arguments.at(3) != QLatin1String("-");
    const int x = arguments.at(3).toInt();
    const int y = arguments.at(4).toInt();
    EmulatedDrive drive;
    if (!drive.insert(arguments.at(5)))
        return fail("the disc image cannot be read");
    if (damaged)
        drive.damageSamples(ScratchFirst, ScratchFirst + ScratchFrames - 1, DamageEvery);
    if (failMs >= 0) {
        drive.failReads(ScratchFirst, ScratchFirst + ScratchFrames - 1);
        drive.setFailureLatency(failMs);
    }
    Recorder recorder;
    if (!recorder.start() || !recorder.waitUntilFlowing(std::chrono::seconds(10)))
        return fail("the sink's monitor does not deliver");
    QStringList command = arguments.mid(6);
    for (QString &word : command)
        word.replace(QLatin1String("%dev"), drive.devicePath());
    Player player(command.takeFirst(), command);
    if (!(clicked ? player.waitForWindow() : player.waitForStart()))
        return fail("the player did not start");
    // A peer starts playing as it starts: from then on.
    const std::size_t mark = recorder.frameCount();
    const qint64 playMs = EmulatedDrive::now();
    if (clicked && !click(x, y))
        return fail("xdotool cannot click");
    // A peer may read far ahead before it plays, failed reads and all.
    const std::optional<std::size_t> first = waitForSound(recorder, mark, 90);
    if (!first)
        return fail("nothing heard");
    const int discFrames = drive.disc().leadOut();
    const std::size_t length = std::size_t(discFrames) * Recorder::Rate / 75;
    while (recorder.frameCount() < *first + length + Recorder::Rate)
        QThread::msleep(100);
    std::vector<float> frames = recorder.frames();
    // The disc's last 100 ms may meet the player's own end: left out.
    frames.resize(*first + length - Recorder::Rate / 10);
    const int silentMs = silentRuns(frames, *first).second;
    int framesRead = 0;
    for (const EmulatedDrive::Command &read : drive.commands("READ CD", playMs))
        framesRead += read.count;
    // About the scratch, a good second either side; the music from the start to there.
    const std::size_t near = *first + std::size_t(ScratchFirst - 100) * 588;
    const std::size_t far = *first + std::size_t(ScratchFirst + ScratchFrames + 100) * 588;
    std::printf("first_ms %lld silence_ms %d read_ratio %.3f before_play %d edge_step %.0f "
                "music_step %.0f",
        qint64(*first - mark) * 1000 / Recorder::Rate, silentMs, double(framesRead) / discFrames,
        drive.readsBetween(0, playMs), largestStep(frames, near, far),
        largestStep(frames, *first, near));
    if (damaged) {
        const std::array<double, 3> errors = damageErrors(frames, *first, drive);
        std::printf(" error_db %.1f line_db %.1f mute_db %.1f", errors[0], errors[1], errors[2]);
    }
    std::printf("\n");
    return 0;
}

/// The disc played from the drive as the command plays it, its second track failing slowly:
/// when the third is heard.
int failTrack(const QStringList &arguments)
{
    if (arguments.size() < 8)
        return usage();
    const int failMs = arguments.at(2).toInt();
    const double hz = arguments.at(3).toDouble();
    const bool clicked = arguments.at(4) != QLatin1String("-");
    const int x = arguments.at(4).toInt();
    const int y = arguments.at(5).toInt();
    EmulatedDrive drive;
    if (!drive.insert(arguments.at(6)))
        return fail("the disc image cannot be read");
    const QList<EmulatedDisc::Track> tracks = drive.disc().tracks();
    if (tracks.size() < 3 || hz <= 0)
        return fail("the disc needs three tracks, the third a tone");
    drive.failReads(tracks.at(1).start, tracks.at(2).start - 1);
    drive.setFailureLatency(failMs);
    Recorder recorder;
    if (!recorder.start() || !recorder.waitUntilFlowing(std::chrono::seconds(10)))
        return fail("the sink's monitor does not deliver");
    QStringList command = arguments.mid(7);
    for (QString &word : command)
        word.replace(QLatin1String("%dev"), drive.devicePath());
    Player player(command.takeFirst(), command);
    if (!(clicked ? player.waitForWindow() : player.waitForStart()))
        return fail("the player did not start");
    const std::size_t mark = recorder.frameCount();
    const qint64 playMs = EmulatedDrive::now();
    if (clicked && !click(x, y))
        return fail("xdotool cannot click");
    // By the clock, each stretch of the recording looked at once: a peer may be silent for long.
    std::optional<std::size_t> first;
    const auto soundDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (std::size_t looked = mark; !first && std::chrono::steady_clock::now() < soundDeadline;) {
        QThread::msleep(200);
        const std::vector<float> frames = recorder.frames();
        first = firstSound(frames, looked);
        looked = std::max(looked, frames.size());
    }
    const qint64 dueMs = qint64(tracks.at(2).start - tracks.at(0).start) * 1000 / 75;
    if (!first) {
        // A peer that reads the failing track before it plays anything: never, as far as this
        // waits.
        std::fputs("bench_drive: nothing heard within 90 s\n", stderr);
        std::printf("third_ms -1 due_ms %lld late_ms -1 read_ratio -1\n", dueMs);
        return 0;
    }
    // By the clock, not by the recording: a sink with no stream may stop delivering.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dueMs)
        + std::chrono::seconds(FailTrackWaitS);
    std::optional<std::size_t> third;
    // From a little before its time: an onset found earlier would be the first track's.
    std::size_t from
        = *first + std::size_t(std::max<qint64>(0, dueMs - 2000)) * Recorder::Rate / 1000;
    while (!third && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(500);
        const std::vector<float> frames = recorder.frames();
        // Judged only where the tone has had time to steady, each stretch once.
        constexpr std::size_t Steady = Recorder::Rate / 5;
        if (frames.size() <= from + Steady)
            continue;
        third = toneOnset(frames, from, hz);
        from = frames.size() - Steady;
    }
    int framesRead = 0;
    for (const EmulatedDrive::Command &read : drive.commands("READ CD", playMs))
        framesRead += read.count;
    const qint64 thirdMs = third ? qint64(*third - *first) * 1000 / Recorder::Rate : -1;
    std::printf("third_ms %lld due_ms %lld late_ms %lld read_ratio %.3f\n", thirdMs, dueMs,
        third ? thirdMs - dueMs : -1, double(framesRead) / drive.disc().leadOut());
    return 0;
}

/// Quit inside a read the drive fails slowly: how long the process lives on, and whether the
/// next start, 0.5 s after the Quit, gets its window.
int quit(const QStringList &arguments)
{
    if (arguments.size() != 9)
        return usage();
    const int failMs = arguments.at(2).toInt();
    const int x = arguments.at(3).toInt();
    const int y = arguments.at(4).toInt();
    const int powerX = arguments.at(5).toInt();
    const int powerY = arguments.at(6).toInt();
    const QString &program = arguments.at(7);
    EmulatedDrive drive;
    if (!drive.insert(arguments.at(8)))
        return fail("the disc image cannot be read");
    drive.failReads(0, drive.disc().leadOut() - 1);
    drive.setFailureLatency(failMs);
    std::optional<Player> first(std::in_place, program, QStringList {drive.devicePath()});
    if (!first->waitForWindow())
        return fail("the player shows no window");
    if (!click(x, y))
        return fail("xdotool cannot click");
    for (int tries = 0; tries < 1000 && drive.firstReadMs() < 0; ++tries)
        QThread::msleep(10);
    if (drive.firstReadMs() < 0)
        return fail("nothing was read after the click");
    // A second into the read: what is left of it is what a Quit that waited would cost.
    QThread::msleep(1000);
    const qint64 quitMs = EmulatedDrive::now();
    if (!click(powerX, powerY))
        return fail("xdotool cannot click");
    std::optional<Player> next;
    qint64 goneMs = -1;
    while (EmulatedDrive::now() - quitMs < 30000 && (goneMs < 0 || !next)) {
        if (goneMs < 0 && first->gone())
            goneMs = EmulatedDrive::now() - quitMs;
        if (!next && EmulatedDrive::now() - quitMs >= 500)
            next.emplace(program, QStringList {drive.devicePath()});
        QThread::msleep(5);
    }
    const bool window = next && next->waitForWindow();
    std::printf("gone_s %.2f next_window %d\n", double(goneMs) / 1000, window ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    if (QCoreApplication::arguments().value(1) == QLatin1String("scratch")) {
        if (!EmulatedDrive::available())
            return fail("not run under umockdev-wrapper");
        return scratch(QCoreApplication::arguments());
    }
    if (QCoreApplication::arguments().value(1) == QLatin1String("failtrack")) {
        if (!EmulatedDrive::available())
            return fail("not run under umockdev-wrapper");
        return failTrack(QCoreApplication::arguments());
    }
    if (QCoreApplication::arguments().value(1) == QLatin1String("quit")) {
        if (!EmulatedDrive::available())
            return fail("not run under umockdev-wrapper");
        return quit(QCoreApplication::arguments());
    }
    const std::optional<Options> options = parse(QCoreApplication::arguments());
    if (!options)
        return usage();
    QString why;
    if (!EmulatedDrive::available(&why)) {
        std::fprintf(stderr, "bench_drive: %s\n", qPrintable(why));
        return 1;
    }
    if (options->mode == QLatin1String("gaps"))
        return gaps(*options);
    if (options->mode == QLatin1String("cpu"))
        return cpu(*options);
    return idle(*options);
}
