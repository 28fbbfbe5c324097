// SPDX-License-Identifier: GPL-3.0-or-later
// mkdisc: writes CUE/BIN audio CD images for tests and the demo.

#include "demosynth.h"
#include "discimage.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Turns a command line into a CUE/BIN image pair. The arguments go from main to run, which checks
// their form, has the mkdisc functions parse or render the tracks, and calls writeImage last, so a
// bad argument stops the run before that call. Errors travel as exceptions, which main turns into
// a message on stderr and exit status 2 for invalid arguments or 1 for other failures.
constexpr const char *kUsage
    = "usage: mkdisc OUT.cue [--pregap SECONDS] [--title TEXT] [--performer TEXT] TRACK...\n"
      "       mkdisc --demo OUT.cue\n"
      "TRACK is tone:HZ:SECONDS, chord:HZ+HZ:SECONDS, silence:SECONDS, count:SECONDS or\n"
      "data:SECONDS, optionally followed by ,title=TEXT ,performer=TEXT (CD-Text) and ,pre\n"
      "(pre-emphasis). A count track's frames tell their number within the track: left = its\n"
      "low 16 bits, right = 0x4000 | the next 14 bits.\n"
      "In TEXT, %XX stands for any byte.\n"
      "Writes OUT.cue and OUT.bin (raw 2352-byte sectors) beside it.\n";

// Thrown for command lines that make no sense, so main can show the usage with the message.
class UsageError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

int run(const std::vector<std::string_view> &args)
{
    if (args.size() == 2 && args[0] == "--demo") {
        std::vector<mkdisc::Track> tracks;
        tracks.reserve(mkdisc::kDemoTrackCount);
        for (int i = 0; i < mkdisc::kDemoTrackCount; ++i)
            tracks.push_back(mkdisc::audioTrack(mkdisc::renderDemoTrack(i)));
        mkdisc::writeImage(std::string(args[1]), tracks, 0);
        return 0;
    }
    // Reached with --demo only when the argument count is wrong, as the branch above has returned
    // otherwise.
    if (!args.empty() && args[0] == "--demo")
        throw UsageError("--demo takes exactly one output");
    // The output name comes first, so an option in its place is refused, not used as a file name.
    if (!args.empty() && args[0].starts_with("--"))
        throw UsageError("unknown option " + std::string(args[0]));
    if (args.size() < 2)
        throw UsageError("missing output or tracks");

    std::int64_t pregap = 0;
    mkdisc::CdText text;
    std::size_t next = 1;
    while (next < args.size() && args[next].starts_with("--")) {
        // Keeps args[next + 1] in range and leaves a track after the value: "OUT.cue --pregap 2"
        // has size 3 and next 1, so 3 >= 3 throws.
        if (next + 2 >= args.size())
            throw UsageError(std::string(args[next]) + " needs a value and at least one track");
        const std::string_view value = args[next + 1];
        if (args[next] == "--pregap")
            pregap = std::llround(mkdisc::parseSeconds(value) * mkdisc::kSectorsPerSecond);
        else if (args[next] == "--title")
            text.title = mkdisc::parseCdText(value);
        else if (args[next] == "--performer")
            text.performer = mkdisc::parseCdText(value);
        else
            throw UsageError("unknown option " + std::string(args[next]));
        next += 2;
    }
    std::vector<mkdisc::Track> tracks;
    // Options end at the first track; a later "--title" goes to parseTrack like any other
    // argument.
    for (; next < args.size(); ++next)
        tracks.push_back(mkdisc::parseTrack(args[next]));
    mkdisc::writeImage(std::string(args[0]), tracks, pregap, text);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The views point into argv, which outlives them.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        return run(args);
    } catch (const UsageError &error) {
        // UsageError must be caught before its base class, or the usage text would never be
        // printed.
        std::fprintf(stderr, "mkdisc: %s\n%s", error.what(), kUsage);
        return 2;
    } catch (const std::invalid_argument &error) {
        std::fprintf(stderr, "mkdisc: %s\n", error.what());
        return 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "mkdisc: %s\n", error.what());
        return 1;
    }
}
