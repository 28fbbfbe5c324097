// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulateddisc.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace {

// Parses a cue sheet and its BIN into a disc held in memory, then answers questions about it by
// frame number. Those numbers are positions on the disc, which differ from positions in the BIN
// once data tracks have moved behind a session gap; imageFrame() converts between the two, and
// reading a frame goes through it. The CD-Text is not stored but built on request from the strings
// the sheet gave.
constexpr int FrameBytes = 2352;
constexpr int PackBytes = 18;
constexpr int PackTextBytes = 12;
constexpr unsigned char PackTitle = 0x80;
constexpr unsigned char PackPerformer = 0x81;
constexpr unsigned char PackSizeInfo = 0x8F;

// 00:02:10 gives (0 * 60 + 2) * 75 + 10 = 160. Returns -1 unless there are exactly three parts; a
// part that is not a number counts as 0.
int framesOfMsf(const QString &msf)
{
    const QStringList parts = msf.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    return (parts[0].toInt() * 60 + parts[1].toInt()) * 75 + parts[2].toInt();
}

// Takes what lies between the first and the last quote, so quotes inside the text survive. A line
// with fewer than two quotes gives an empty array.
QByteArray quoted(const QString &line)
{
    const qsizetype open = line.indexOf(QLatin1Char('"'));
    const qsizetype close = line.lastIndexOf(QLatin1Char('"'));
    if (open < 0 || close <= open)
        return {};
    return line.mid(open + 1, close - open - 1).toUtf8();
}

// CD-Text's CRC: CCITT (x^16 + x^12 + x^5 + 1) over a pack's first 16 bytes, stored inverted.
quint16 packCrc(const unsigned char *pack)
{
    quint16 crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= quint16(pack[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return quint16(~crc);
}

// Reads 12 bytes at `text` whatever the length of the string, so callers pad. The CRC comes last
// because it covers the header and the text.
void appendPack(QByteArray &out, unsigned char type, int track, int sequence, int position,
    const unsigned char *text)
{
    // The position field has four bits: a pack that starts 24 bytes into its string says 15.
    unsigned char pack[PackBytes] = {type, static_cast<unsigned char>(track),
        static_cast<unsigned char>(sequence), static_cast<unsigned char>(std::min(position, 15))};
    std::copy(text, text + PackTextBytes, pack + 4);
    const quint16 crc = packCrc(pack);
    pack[16] = static_cast<unsigned char>(crc >> 8);
    pack[17] = static_cast<unsigned char>(crc & 0xFF);
    out.append(reinterpret_cast<const char *>(pack), PackBytes);
}

// One pack type's strings (disc first, then each track), each ended by a NUL, cut into packs
// that name the track their first character belongs to and how far into its string they start.
int appendTextPacks(QByteArray &out, unsigned char type, const QList<QByteArray> &strings,
    const QList<int> &numbers, int sequence)
{
    // All strings are joined before cutting, so one pack may hold the end of one string and the
    // start of the next.
    QByteArray stream;
    QList<int> owner; // per byte: the index of its string
    QList<int> offset; // per byte: its position in its string
    for (qsizetype i = 0; i < strings.size(); ++i) {
        // The NUL gives even an empty string one byte, so a track without text keeps its place
        // among the others.
        const QByteArray text = strings[i] + '\0';
        for (qsizetype j = 0; j < text.size(); ++j) {
            owner.append(int(i));
            offset.append(int(j));
        }
        stream += text;
    }
    int packs = 0;
    for (qsizetype at = 0; at < stream.size(); at += PackTextBytes) {
        unsigned char text[PackTextBytes] = {};
        const qsizetype length = std::min<qsizetype>(PackTextBytes, stream.size() - at);
        std::copy(stream.constData() + at, stream.constData() + at + length, text);
        appendPack(out, type, numbers[owner[at]], sequence + packs, offset[at], text);
        ++packs;
    }
    return packs;
}

} // namespace

// TITLE and PERFORMER go to the disc until the first TRACK line and to the latest track after it.
// A sheet without tracks, or a BIN shorter than one frame, gives a null disc.
EmulatedDisc EmulatedDisc::fromCueSheet(const QString &cuePath, bool dataInSecondSession)
{
    QFile sheet(cuePath);
    if (!sheet.open(QIODevice::ReadOnly))
        return {};
    // Like libcdio, the audio comes from the BIN named after the sheet.
    const QFileInfo info(cuePath);
    // Only the last suffix is replaced: a.b.cue leads to a.b.bin. The sheet's FILE line is not
    // consulted.
    QFile bin(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".bin"));
    if (!bin.open(QIODevice::ReadOnly))
        return {};

    EmulatedDisc disc;
    disc.m_bin = bin.readAll();
    const QStringList lines = QString::fromUtf8(sheet.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString &keyword = words.constFirst();
        if (keyword == QLatin1String("TRACK") && words.size() >= 3) {
            Track track;
            track.number = words[1].toInt();
            track.audio = words[2] == QLatin1String("AUDIO");
            disc.m_tracks.append(track);
        } else if (keyword == QLatin1String("FLAGS") && !disc.m_tracks.isEmpty()) {
            disc.m_tracks.last().preEmphasis = words.contains(QLatin1String("PRE"));
        } else if (keyword == QLatin1String("INDEX") && words.size() >= 3 && words[1] == "01"
            && !disc.m_tracks.isEmpty()) {
            disc.m_tracks.last().start = framesOfMsf(words[2]);
        } else if (keyword == QLatin1String("TITLE")) {
            (disc.m_tracks.isEmpty() ? disc.m_title : disc.m_tracks.last().title) = quoted(line);
        } else if (keyword == QLatin1String("PERFORMER")) {
            (disc.m_tracks.isEmpty() ? disc.m_performer : disc.m_tracks.last().performer)
                = quoted(line);
        }
    }
    // Whole frames only; spare bytes at the end of the BIN are not counted.
    disc.m_leadOut = int(disc.m_bin.size() / FrameBytes);
    if (disc.m_tracks.isEmpty() || disc.m_leadOut == 0)
        return {};

    if (dataInSecondSession) {
        // Every data track after the last audio track moves to session 2, behind the gap.
        qsizetype firstData = disc.m_tracks.size();
        while (firstData > 0 && !disc.m_tracks[firstData - 1].audio)
            --firstData;
        // With audio tracks alone or data tracks alone there is nothing to split, and the disc
        // stays in one session.
        if (firstData > 0 && firstData < disc.m_tracks.size()) {
            // Taken before the loop moves the track: data at frame 1000 gives a gap from 1000 and
            // a new start of 12400.
            disc.m_gapStart = disc.m_tracks[firstData].start;
            for (qsizetype i = firstData; i < disc.m_tracks.size(); ++i) {
                disc.m_tracks[i].start += SessionGapFrames;
                disc.m_tracks[i].session = 2;
            }
            // Moves along with the tracks, or imageFrame() would reject the end of session 2 as
            // past the lead-out.
            disc.m_leadOut += SessionGapFrames;
        }
    }
    return disc;
}

EmulatedDisc EmulatedDisc::shiftedBy(int samples) const
{
    constexpr qsizetype SampleBytes = 4;
    EmulatedDisc shifted = *this;
    // Capped at the image size, so a shift longer than the disc gives pure silence and first() and
    // sliced() stay in range.
    const qsizetype bytes = std::min(qsizetype(std::abs(samples)) * SampleBytes, m_bin.size());
    const QByteArray silence(bytes, '\0');
    // +2 puts 8 zero bytes in front and drops the last 8; -2 does the reverse. The size stays the
    // same, so tracks and lead-out still fit.
    if (samples >= 0)
        shifted.m_bin = silence + m_bin.first(m_bin.size() - bytes);
    else
        shifted.m_bin = m_bin.sliced(bytes) + silence;
    return shifted;
}

int EmulatedDisc::lastSessionStart() const
{
    for (const Track &track : m_tracks) {
        if (track.session > 1)
            return track.start;
    }
    return 0;
}

// The track after the last audio track normally marks the end. If that track is in session 2 its
// start lies behind the gap, so the start of the gap is used instead. 0 without audio.
int EmulatedDisc::audioEnd() const
{
    for (qsizetype i = m_tracks.size() - 1; i >= 0; --i) {
        if (!m_tracks[i].audio)
            continue;
        if (i + 1 == m_tracks.size())
            return m_leadOut;
        return m_tracks[i + 1].session > 1 ? m_gapStart : m_tracks[i + 1].start;
    }
    return 0;
}

// With a gap from 1000, frame 999 is image frame 999, frames 1000 to 12399 give -1, and frame
// 12400 is image frame 1000.
int EmulatedDisc::imageFrame(int frame) const
{
    if (frame < 0 || frame >= m_leadOut)
        return -1;
    if (m_gapStart < 0 || frame < m_gapStart)
        return frame;
    if (frame < m_gapStart + SessionGapFrames)
        return -1;
    return frame - SessionGapFrames;
}

bool EmulatedDisc::readable(int frame) const
{
    return imageFrame(frame) >= 0;
}

QByteArray EmulatedDisc::frame(int frame) const
{
    const int at = imageFrame(frame);
    if (at < 0)
        return QByteArray(FrameBytes, '\0');
    return m_bin.mid(qsizetype(at) * FrameBytes, FrameBytes);
}

// Goes frame by frame, so a range that crosses the gap gets silence there and the right data after
// it.
QByteArray EmulatedDisc::frames(int first, int count) const
{
    QByteArray out;
    out.reserve(qsizetype(count) * FrameBytes);
    for (int i = 0; i < count; ++i)
        out += frame(first + i);
    return out;
}

QByteArray EmulatedDisc::cdTextPacks() const
{
    // The three lists run in step: entry 0 is the disc, under track number 0, and the tracks
    // follow.
    QList<QByteArray> titles = {m_title};
    QList<QByteArray> performers = {m_performer};
    QList<int> numbers = {0};
    bool anyTitle = !m_title.isEmpty();
    bool anyPerformer = !m_performer.isEmpty();
    for (const Track &track : m_tracks) {
        titles.append(track.title);
        performers.append(track.performer);
        numbers.append(track.number);
        anyTitle = anyTitle || !track.title.isEmpty();
        anyPerformer = anyPerformer || !track.performer.isEmpty();
    }
    // A null disc has no texts and leaves here, so the first and last track used below exist.
    if (!anyTitle && !anyPerformer)
        return {};

    QByteArray packs;
    int sequence = 0;
    int titlePacks = 0;
    int performerPacks = 0;
    if (anyTitle) {
        titlePacks = appendTextPacks(packs, PackTitle, titles, numbers, sequence);
        sequence += titlePacks;
    }
    if (anyPerformer) {
        performerPacks = appendTextPacks(packs, PackPerformer, performers, numbers, sequence);
        sequence += performerPacks;
    }
    // The size information of block 0: character set ISO 8859-1, the tracks, the packs of each
    // type (three of its own), the last sequence number and the language (English).
    unsigned char size[36] = {};
    size[0] = 0x00;
    size[1] = static_cast<unsigned char>(m_tracks.constFirst().number);
    size[2] = static_cast<unsigned char>(m_tracks.constLast().number);
    size[4] = static_cast<unsigned char>(titlePacks);
    size[5] = static_cast<unsigned char>(performerPacks);
    // Pack counts start at byte 4, one for each type from 0x80, so type 0x8F has byte 19.
    size[4 + 15] = 3;
    // Five text packs are numbered 0 to 4 and the three size packs 5 to 7, so the last number is 5
    // + 2 = 7.
    size[20] = static_cast<unsigned char>(sequence + 2);
    size[28] = 0x09;
    // The 36 bytes span three packs, whose track field holds the part number, 0 to 2.
    for (int i = 0; i < 3; ++i)
        appendPack(packs, PackSizeInfo, i, sequence + i, 0, size + qsizetype(i) * PackTextBytes);
    return packs;
}
