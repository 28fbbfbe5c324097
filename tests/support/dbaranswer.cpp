// SPDX-License-Identifier: GPL-3.0-or-later
#include "dbaranswer.h"

namespace {
// Turns a list of responses into bytes: for each response a one-byte track count and the three
// disc words, then for each track a confidence byte and two words.
void appendWord(QByteArray &bytes, quint32 word)
{
    // Least significant byte first: 0x12345678 is appended as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((word >> shift) & 0xff));
}
} // namespace

QByteArray dbarAnswer(const AccurateRipDiscId &disc, const QList<AccurateRipResponse> &responses)
{
    QByteArray bytes;
    for (const AccurateRipResponse &response : responses) {
        bytes.append(char(response.tracks.size()));
        appendWord(bytes, disc.id1);
        appendWord(bytes, disc.id2);
        appendWord(bytes, disc.freeDb);
        for (const AccurateRipEntry &track : response.tracks) {
            bytes.append(char(track.confidence));
            appendWord(bytes, track.checksum);
            appendWord(bytes, track.frame450);
        }
    }
    return bytes;
}
