// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds files to a fuzz target's entry point, one input a file, as libFuzzer replays a corpus:
// the inputs that once made the target fail, and its seeds, in every test run and without
// libFuzzer (so with the project's own compiler and sanitizers). A target finds a fault by
// crashing or aborting; this program fails when it has nothing to replay.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

/// The inputs under `path` (a file, or the regular files of a folder and its subfolders), in
/// name order; notes (*.md) are no inputs.
std::vector<std::filesystem::path> inputsUnder(const std::filesystem::path &path)
{
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        inputs.push_back(path);
        return inputs;
    }
    for (std::filesystem::recursive_directory_iterator it(path, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error) && it->path().extension() != ".md")
            inputs.push_back(it->path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

bool replay(const std::filesystem::path &input)
{
    std::ifstream file(input, std::ios::binary);
    if (!file)
        return false;
    const std::vector<char> bytes {std::istreambuf_iterator<char>(file), {}};
    std::printf("replay: %s (%zu bytes)\n", input.c_str(), bytes.size());
    std::fflush(stdout); // the last name printed is the input that crashed
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    LLVMFuzzerInitialize(&argc, &argv);
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const std::filesystem::path &input : inputsUnder(argv[i])) {
            if (!replay(input)) {
                std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
                return 1;
            }
            ++replayed;
        }
    }
    std::printf("replay: %zu inputs, no faults\n", replayed);
    if (replayed == 0) {
        std::fprintf(stderr, "replay: no inputs found: the seeds were not made\n");
        return 1;
    }
    return 0;
}
