// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "disctitles.h"
#include "toc.h"

#include <QByteArrayView>
#include <QString>

struct _CdIo; // NOLINT(bugprone-reserved-identifier): libcdio names it so

/// A CD-Text field as a title to show, cleaned as every title is (cleanTitleText()); empty when
/// the field holds no text but binary data (control characters). Bytes that are not UTF-8 are
/// read as Latin-1, CD-Text's own character set.
QString titleFromCdText(QByteArrayView field);

/// The bytes of one CD-Text pack, as READ TOC format 5 returns them: 16 bytes and their CRC.
inline constexpr qsizetype CdTextPackBytes = 18;

/// Whether every pack of `packs` (READ TOC format 5's answer after its 4-byte header: whole
/// 18-byte packs) is as it was written: its last two bytes are the CRC-16 (CCITT, x^16 + x^12 +
/// x^5 + 1, stored inverted) of its first 16. The drive passes on what it read from the lead-in
/// without checking it. False for no packs or a piece of a pack.
bool cdTextPacksIntact(QByteArrayView packs);

/// The disc's titles from its CD-Text: from a drive, or from a CUE sheet's TITLE and PERFORMER
/// lines. Empty when the disc has none, or when a pack from the drive fails its CRC: the text
/// of one pack runs on into the next, so a pack left out would join two titles into one.
DiscTitles readCdText(_CdIo *cdio, const Toc &toc);
