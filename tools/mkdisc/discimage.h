// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mkdisc {

/// Frames (stereo sample pairs) in one 2352-byte audio sector.
constexpr int kFramesPerSector = 588;
/// Raw sector size of every sector in the image.
constexpr int kSectorBytes = 2352;
/// Sectors per second of playing time.
constexpr int kSectorsPerSecond = 75;

/// Titles as a CUE sheet's TITLE and PERFORMER lines carry them (CD-Text); bytes as they are.
struct CdText
{
    std::string title;
    std::string performer;
};

/// One track of a disc image: either audio (16-bit stereo PCM, interleaved left/right) or a
/// mode-1 data track whose sectors are made when the image is written.
struct Track
{
    bool data = false;
    std::int64_t sectors = 0;
    std::vector<std::int16_t> pcm; ///< audio only: exactly sectors * 1176 values
    CdText text;
    bool preEmphasis = false; ///< mastered with pre-emphasis (the CUE sheet's FLAGS PRE)
};

/// A sine tone at about -12 dBFS, with 5 ms fades at both ends, rounded to whole sectors.
Track toneTrack(double hz, double seconds);
/// Several sine tones of the same level at once, together peaking at -12 dBFS.
Track chordTrack(const std::vector<double> &tones, double seconds);
/// Digital silence, rounded to whole sectors.
Track silenceTrack(double seconds);
/// Frames that each tell their number within the track, so that a recording shows exactly which
/// sample it holds: the left channel holds the low 16 bits of the number, the right one a marker
/// (bit 14 set, bit 15 clear, so never silence) and the next 14 bits. Rounded to whole sectors.
Track countTrack(double seconds);
/// A mode-1 data track, rounded to whole sectors.
Track dataTrack(double seconds);
/// Audio from interleaved stereo PCM, padded with silence to a whole sector.
Track audioTrack(std::vector<std::int16_t> pcm);

/// Parses "tone:HZ:SECONDS", "chord:HZ+HZ...:SECONDS", "silence:SECONDS", "count:SECONDS" or
/// "data:SECONDS", followed by options: ",title=TEXT", ",performer=TEXT" (%XX writes any byte)
/// and ",pre".
/// Throws std::invalid_argument with a message for the user when the text is not one of them.
Track parseTrack(std::string_view text);

/// A disc's or track's title from the command line, where %XX stands for any byte.
/// Throws std::invalid_argument when it holds what a CUE sheet line cannot (quotes, line breaks).
std::string parseCdText(std::string_view text);
/// Parses a non-negative length in seconds. Throws std::invalid_argument when it is not one.
double parseSeconds(std::string_view text);

/// The raw mode-1 sector at absolute sector \a lba of the image (sector 0 is INDEX 01 of track
/// 1): sync pattern, header with the address and mode, pseudo-random payload.
std::vector<std::uint8_t> dataSector(std::int64_t lba);

/// Writes \a cue and the .bin beside it (same name, .bin). Every audio track after track 1 gets
/// \a pregapSectors of silence as INDEX 00 before its INDEX 01. Both files are written under a
/// temporary name and renamed at the end, so a failure leaves no partial image behind.
/// Throws std::runtime_error or std::invalid_argument on failure.
void writeImage(const std::filesystem::path &cue, const std::vector<Track> &tracks,
    std::int64_t pregapSectors, const CdText &discText = {});

} // namespace mkdisc
