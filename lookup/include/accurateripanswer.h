// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accurateripdiscid.h"
#include "accurateriptrack.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

/// The largest AccurateRip answer read; a larger one is refused unread. A real entry holds a few
/// dozen responses of at most 13 + 99 x 9 bytes each.
inline constexpr qsizetype MaxAccurateRipAnswerSize = qsizetype(1024) * 1024;

/// One response of a disc's entry: what one group of submissions holds for each audio track, in
/// the order of the disc's tracks (AccurateRipTrack::slot).
struct AccurateRipResponse
{
    QList<AccurateRipEntry> tracks;
    bool operator==(const AccurateRipResponse &) const = default;
};

/// Reads the entry the server keeps for `disc` (accurateRipUrl()): one or more responses, each a
/// 13-byte header (the audio track count in a byte, then id1, id2 and the freedb ID, 4 bytes
/// little-endian each) followed by 9 bytes a track (the confidence in a byte, the checksum and
/// the guide frame's checksum, 4 bytes little-endian each).
///
/// Every response must be this disc's: a header that is not, an answer cut short or empty, one
/// over MaxAccurateRipAnswerSize, or an invalid `disc` is no answer. Then no responses are
/// returned and `*error` says why; `*error` is cleared otherwise.
QList<AccurateRipResponse> parseAccurateRipAnswer(
    QByteArrayView answer, const AccurateRipDiscId &disc, QString *error);

/// What each response holds for the track in `slot`; nothing for a slot past the responses'
/// track count (a mixed-mode disc's last audio track).
QList<AccurateRipEntry> accurateRipEntries(const QList<AccurateRipResponse> &responses, int slot);
