// SPDX-License-Identifier: GPL-3.0-or-later
#include "discimage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace mkdisc {

namespace {

// Builds the tracks of a test disc in memory and writes them out as a BIN file with a CUE sheet.
// parseTrack turns one command-line text into a Track by way of the tone, chord, silence, count or
// data builder, and every builder measures length in whole sectors. Audio samples are computed up
// front, while data sectors are made only during writeImage, because their headers and noise
// depend on the final position on the disc. writeImage keeps one running sector position from
// which both the CUE times and those headers come. Bad input is reported by throwing
// std::invalid_argument.
constexpr double kRate = 44100.0;
// Eighty minutes: more than any pressed disc holds, so larger requests are typing mistakes.
constexpr std::int64_t kMaxSectors = 80LL * 60 * kSectorsPerSecond;
// Lead-in offset of the first sector on the disc (two seconds).
constexpr std::int64_t kLbaOffset = 150;

// Default stream formatting keeps the messages short: 0.5 prints as "0.5", where std::to_string
// would give "0.500000".
std::string number(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// Rounds to the nearest sector, not up: 1.01 s is 75.75 sectors and becomes 76, while 0.006 s is
// 0.45 sectors, becomes 0 and is rejected.
std::int64_t sectorsFor(double seconds)
{
    const auto sectors = static_cast<std::int64_t>(std::llround(seconds * kSectorsPerSecond));
    if (sectors < 1)
        throw std::invalid_argument(
            "track length " + number(seconds) + " s is shorter than one sector (1/75 s)");
    if (sectors > kMaxSectors)
        throw std::invalid_argument(
            "track length " + number(seconds) + " s is longer than 80 minutes");
    return sectors;
}

// The whole text must be one number. Comparing ptr with end rejects trailing characters as in
// "440Hz", and the isfinite test is needed because from_chars also accepts "inf" and "nan".
double parseNumber(std::string_view text, std::string_view what)
{
    double value = 0;
    const auto *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        throw std::invalid_argument("bad " + std::string(what) + " \"" + std::string(text) + "\"");
    return value;
}

// The result always has at least one part, even for empty text, so parseSound may read parts[0]
// unchecked. Adjacent or trailing colons give empty parts, which parseNumber later rejects.
std::vector<std::string_view> splitColons(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            return parts;
        text.remove_prefix(colon + 1);
    }
}

// Packs two decimal digits into one byte, so 59 becomes 0x59. Only values from 0 to 99 fit.
std::uint8_t bcd(std::int64_t value)
{
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
}

// Formats a position counted from the start of the BIN file, without the lead-in offset that
// dataSector adds. For example, 10000 sectors are 133 s and 25 sectors, giving "02:13:25".
std::string msf(std::int64_t sectors)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(sectors / 75 / 60),
        static_cast<int>(sectors / 75 % 60), static_cast<int>(sectors % 75));
    return text;
}

// Advances the caller's state and returns a scrambled copy of it, so repeated calls give a
// sequence fixed entirely by the starting state. Unsigned arithmetic makes the overflow here a
// well-defined wrap.
std::uint64_t splitMix(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Removes the temporary files unless the image was completed.
class TempFiles
{
public:
    TempFiles(std::filesystem::path bin, std::filesystem::path cue)
        : m_bin(std::move(bin))
        , m_cue(std::move(cue))
    { }
    // A copy would delete the files when it went out of scope, while the image might still be
    // being written.
    TempFiles(const TempFiles &) = delete;
    TempFiles &operator=(const TempFiles &) = delete;
    // Runs after success too. By then writeImage has renamed both files, so nothing is left under
    // the temporary names and the removals do nothing.
    ~TempFiles()
    {
        std::error_code ignored; // cleanup of a failed run must not mask the first error
        std::filesystem::remove(m_bin, ignored);
        std::filesystem::remove(m_cue, ignored);
    }

private:
    std::filesystem::path m_bin;
    std::filesystem::path m_cue;
};

void writeBytes(std::ofstream &out, const void *bytes, std::size_t size)
{
    out.write(static_cast<const char *>(bytes), static_cast<std::streamsize>(size));
}

// Splits each sample by hand into low byte, then high byte, so the image is little-endian on any
// host. A sample of -2 is 0xfffe and is written as fe ff.
void writeAudio(std::ofstream &out, const std::vector<std::int16_t> &pcm)
{
    std::vector<std::uint8_t> bytes(pcm.size() * 2);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const auto sample = static_cast<std::uint16_t>(pcm[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(sample & 0xff);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    writeBytes(out, bytes.data(), bytes.size());
}

} // namespace

Track toneTrack(double hz, double seconds)
{
    return chordTrack({hz}, seconds);
}

Track chordTrack(const std::vector<double> &tones, double seconds)
{
    for (const double hz : tones) {
        // Written as a negated range test so that NaN, for which every comparison is false, is
        // rejected too.
        if (!(hz > 0 && hz < kRate / 2))
            throw std::invalid_argument(
                "tone frequency " + number(hz) + " Hz is not between 0 and 22050 Hz");
    }
    Track track = silenceTrack(seconds);
    // Each tone at the same level, together peaking at -12 dBFS.
    const double amplitude
        = 32767.0 * std::pow(10.0, -12.0 / 20.0) / static_cast<double>(tones.size());
    // Two values per frame. The shortest track is one sector of 588 frames, so the two fades of
    // about 220 frames each never overlap.
    const auto frames = static_cast<std::int64_t>(track.pcm.size() / 2);
    const double fadeFrames = 0.005 * kRate;
    for (std::int64_t i = 0; i < frames; ++i) {
        // Distance to the nearer end of the track, which is 0 at both the first and the last
        // frame. The raised cosine below therefore starts and ends at silence and reaches half
        // level midway through the fade, avoiding clicks.
        const double edge = static_cast<double>(std::min(i, frames - 1 - i));
        const double fade
            = edge >= fadeFrames ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fadeFrames);
        double sum = 0;
        for (const double hz : tones)
            sum += std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate);
        const double value = amplitude * fade * sum;
        // Cannot overflow: the sum is at most the number of tones and amplitude is divided by that
        // number, so the value stays within about 8231.
        const auto sample = static_cast<std::int16_t>(std::lround(value));
        track.pcm[2 * i] = sample;
        track.pcm[2 * i + 1] = sample;
    }
    return track;
}

Track silenceTrack(double seconds)
{
    Track track;
    track.sectors = sectorsFor(seconds);
    // Sets up the rule that pcm holds exactly sectors * 1176 values; one second gives 75 sectors
    // and 88200 values. chordTrack and countTrack overwrite these values in place and so keep the
    // rule.
    track.pcm.assign(static_cast<std::size_t>(track.sectors) * kFramesPerSector * 2, 0);
    return track;
}

Track countTrack(double seconds)
{
    Track track = silenceTrack(seconds);
    // Eighty minutes of frames need 28 bits, well within the 30 the two channels carry.
    const auto frames = static_cast<std::int64_t>(track.pcm.size() / 2);
    // Frame 70000 is 0x11170, so the left value is 0x1170 and the right one 0x4001.
    for (std::int64_t i = 0; i < frames; ++i) {
        track.pcm[2 * i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(i & 0xffff));
        track.pcm[2 * i + 1] = static_cast<std::int16_t>(0x4000 | ((i >> 16) & 0x3fff));
    }
    return track;
}

// Leaves pcm empty; writeImage makes the sectors through dataSector once their positions are
// known.
Track dataTrack(double seconds)
{
    Track track;
    track.data = true;
    track.sectors = sectorsFor(seconds);
    return track;
}

Track audioTrack(std::vector<std::int16_t> pcm)
{
    constexpr std::size_t valuesPerSector = std::size_t(kFramesPerSector) * 2;
    Track track;
    // Rounds up, unlike sectorsFor, so that no sample is lost: 1176 values make one sector and
    // 1177 make two. The resize below can therefore only pad. Empty input gives 0 sectors and is
    // rejected.
    track.sectors = static_cast<std::int64_t>((pcm.size() + valuesPerSector - 1) / valuesPerSector);
    if (track.sectors < 1 || track.sectors > kMaxSectors)
        throw std::invalid_argument("audio track length is out of range");
    pcm.resize(static_cast<std::size_t>(track.sectors) * valuesPerSector, 0);
    track.pcm = std::move(pcm);
    return track;
}

double parseSeconds(std::string_view text)
{
    const double seconds = parseNumber(text, "length in seconds");
    // Zero is accepted here, but the track builders still refuse it through sectorsFor.
    if (seconds < 0 || seconds * kSectorsPerSecond > kMaxSectors)
        throw std::invalid_argument(
            "length \"" + std::string(text) + "\" is not between 0 and 80 minutes");
    return seconds;
}

namespace {

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

/// A title as written on the command line, where %XX stands for any byte.
std::string percentDecoded(std::string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        if (text[i] == '%' && i + 2 < text.size() + 1
            && std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr
                == text.data() + i + 3) {
            bytes += static_cast<char>(value);
            // Skips the two digits, and the loop's own step skips the percent sign. Decoded bytes
            // are not scanned again, so "%2541" gives "%41".
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    // Tested after decoding, so a quote or line break written as %22 or %0A is caught as well.
    if (bytes.find_first_of("\"\n\r") != std::string::npos)
        throw std::invalid_argument("a CUE sheet line cannot hold quotes or line breaks");
    return bytes;
}

// The number of parts is checked along with the name, so a known name with a missing or extra part
// also ends in the error at the bottom.
Track parseSound(std::string_view text)
{
    const auto parts = splitColons(text);
    if (parts[0] == "tone" && parts.size() == 3)
        return toneTrack(parseNumber(parts[1], "frequency"), parseSeconds(parts[2]));
    if (parts[0] == "chord" && parts.size() == 3) {
        std::vector<double> tones;
        for (const std::string_view hz : split(parts[1], '+'))
            tones.push_back(parseNumber(hz, "frequency"));
        return chordTrack(tones, parseSeconds(parts[2]));
    }
    if (parts[0] == "silence" && parts.size() == 2)
        return silenceTrack(parseSeconds(parts[1]));
    if (parts[0] == "count" && parts.size() == 2)
        return countTrack(parseSeconds(parts[1]));
    if (parts[0] == "data" && parts.size() == 2)
        return dataTrack(parseSeconds(parts[1]));
    throw std::invalid_argument("bad track \"" + std::string(text)
        + "\" (expected tone:HZ:SECONDS, chord:HZ+HZ:SECONDS, silence:SECONDS, count:SECONDS or "
          "data:SECONDS)");
}

} // namespace

Track parseTrack(std::string_view text)
{
    // Splitting at commas comes before percent decoding, so a comma inside a title must be written
    // as %2C. Colons need no such care there, since only the first field is split at them.
    const std::vector<std::string_view> fields = split(text, ',');
    Track track = parseSound(fields[0]);
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::string_view option = fields[i];
        if (option == "pre")
            track.preEmphasis = true;
        else if (option.starts_with("title="))
            track.text.title = percentDecoded(option.substr(6));
        else if (option.starts_with("performer="))
            track.text.performer = percentDecoded(option.substr(10));
        else
            throw std::invalid_argument("bad track option \"" + std::string(option) + "\"");
    }
    return track;
}

std::string parseCdText(std::string_view text)
{
    return percentDecoded(text);
}

std::vector<std::uint8_t> dataSector(std::int64_t lba)
{
    std::vector<std::uint8_t> sector(kSectorBytes);
    // Bytes 0 and 11 keep the zero they were created with, which completes the 12-byte sync
    // pattern around the ten 0xff bytes.
    std::fill(sector.begin() + 1, sector.begin() + 11, std::uint8_t {0xff});
    // Headers hold absolute disc time, so sector 0 is stamped 00:02:00. Sector 10000 becomes 10150
    // and its header bytes are 02 15 25 in hexadecimal.
    const std::int64_t address = lba + kLbaOffset;
    sector[12] = bcd(address / 75 / 60);
    sector[13] = bcd(address / 75 % 60);
    sector[14] = bcd(address % 75);
    sector[15] = 1;
    // Full-range noise: a player that mistakes this for audio is plainly audible in a recording.
    std::uint64_t state = 0x5eed0000ULL + static_cast<std::uint64_t>(lba);
    // Each call to splitMix fills eight bytes, lowest first, so a given lba yields the same sector
    // on any host.
    for (std::size_t i = 16; i < sector.size(); i += 8) {
        const std::uint64_t bits = splitMix(state);
        for (std::size_t b = 0; b < 8 && i + b < sector.size(); ++b)
            sector[i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    return sector;
}

namespace {
// Text goes out unescaped and must hold no quotes or line breaks; percentDecoded ensures this for
// parsed titles. Empty fields produce no line.
void writeText(std::ostream &cueOut, const char *indent, const CdText &text)
{
    if (!text.title.empty())
        cueOut << indent << "TITLE \"" << text.title << "\"\n";
    if (!text.performer.empty())
        cueOut << indent << "PERFORMER \"" << text.performer << "\"\n";
}
} // namespace

void writeImage(const std::filesystem::path &cue, const std::vector<Track> &tracks,
    std::int64_t pregapSectors, const CdText &discText)
{
    // Besides catching mistakes, this guarantees that the .bin path differs from the cue path.
    if (cue.extension() != ".cue")
        throw std::invalid_argument("output \"" + cue.string() + "\" does not end in .cue");
    if (pregapSectors < 0 || pregapSectors > kMaxSectors)
        throw std::invalid_argument("pregap is not between 0 and 80 minutes");
    if (tracks.empty() || tracks.size() > 99)
        throw std::invalid_argument("a disc holds 1 to 99 tracks");
    auto bin = cue;
    bin.replace_extension(".bin");
    // The sheet names the BIN file without its directory, so the pair can be moved together.
    const std::string binName = bin.filename().string();
    if (binName.find('"') != std::string::npos)
        throw std::invalid_argument("output name must not contain a double quote");

    auto binTmp = bin;
    binTmp += ".tmp";
    auto cueTmp = cue;
    cueTmp += ".tmp";
    // Declared before the streams so that it is destroyed after them: on an exception the files
    // are closed before they are removed.
    const TempFiles cleanup(binTmp, cueTmp);

    std::ofstream binOut(binTmp, std::ios::binary | std::ios::trunc);
    std::ofstream cueOut(cueTmp, std::ios::trunc);
    if (!binOut || !cueOut)
        throw std::runtime_error(
            "cannot create \"" + binTmp.string() + "\" or \"" + cueTmp.string() + "\"");

    // Written ahead of the first TRACK line, where TITLE and PERFORMER apply to the whole disc.
    writeText(cueOut, "", discText);
    cueOut << "FILE \"" << binName << "\" BINARY\n";
    // Sectors written to the BIN file so far. It must grow by exactly what is written, or every
    // later INDEX would point to the wrong place.
    std::int64_t lba = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track &track = tracks[i];
        char number[8];
        std::snprintf(number, sizeof number, "%02d", static_cast<int>(i + 1));
        cueOut << "  TRACK " << number << (track.data ? " MODE1/2352\n" : " AUDIO\n");
        writeText(cueOut, "    ", track.text);
        // A CUE sheet requires FLAGS to come before the track's first INDEX line.
        if (track.preEmphasis)
            cueOut << "    FLAGS PRE\n";
        // With a pregap of 150 after a first track of 300 sectors, an audio track 2 gets INDEX 00
        // at 00:04:00 and INDEX 01 at 00:06:00.
        if (!track.data && i > 0 && pregapSectors > 0) {
            cueOut << "    INDEX 00 " << msf(lba) << "\n";
            const std::vector<std::int16_t> silence(
                static_cast<std::size_t>(pregapSectors) * kFramesPerSector * 2, 0);
            writeAudio(binOut, silence);
            lba += pregapSectors;
        }
        cueOut << "    INDEX 01 " << msf(lba) << "\n";
        if (track.data) {
            for (std::int64_t s = 0; s < track.sectors; ++s)
                writeBytes(binOut, dataSector(lba + s).data(), kSectorBytes);
        } else {
            // Relies on pcm matching track.sectors, because the position below advances by sectors
            // and not by the bytes written.
            writeAudio(binOut, track.pcm);
        }
        lba += track.sectors;
        // Counts pregaps as well as tracks. Throwing here makes cleanup discard what has been
        // written.
        if (lba > kMaxSectors)
            throw std::invalid_argument("the disc would be longer than 80 minutes");
    }

    // Closing flushes the buffers, so a full disk may show up only now. Earlier write errors stay
    // set in the stream state, which is why one check after both closes covers the whole run.
    binOut.close();
    cueOut.close();
    if (!binOut || !cueOut)
        throw std::runtime_error(
            "cannot write \"" + binTmp.string() + "\" or \"" + cueTmp.string() + "\"");
    // The cue goes last: whoever sees the new cue also finds its complete bin.
    std::filesystem::rename(binTmp, bin);
    std::filesystem::rename(cueTmp, cue);
}

} // namespace mkdisc
