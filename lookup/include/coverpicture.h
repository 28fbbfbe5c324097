// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// The largest cover read from the network; a larger one is refused unread.
inline constexpr qsizetype MaxCoverSize = qsizetype(5) * 1024 * 1024;
/// The largest side of a kept cover, in pixels.
inline constexpr int MaxCoverSide = 500;
/// The most pixels a downloaded picture may have to be decoded at all (its size as it says).
inline constexpr qint64 MaxCoverPixels = qint64(4096) * 4096;
/// The most memory one picture's decode may take: a PNG's pixels, a progressive JPEG's
/// coefficients.
inline constexpr qint64 MaxDecodeBytes = qint64(32) * 1024 * 1024;
/// The most scans a JPEG may have; a progressive JPEG has about ten, and each scan costs a pass
/// over the whole picture.
inline constexpr int MaxJpegScans = 100;
/// The most CPU time one JPEG's decode may take, in milliseconds.
inline constexpr int MaxDecodeCpuMs = 2000;

/// `downloaded` (a JPEG or PNG picture, at most MaxCoverSize) decoded, scaled to fit
/// MaxCoverSide x MaxCoverSide, and encoded again as PNG from its pixels alone: nothing else of
/// what came (comments, metadata, colour profiles, trailing bytes) is carried over. std::nullopt
/// for anything else, with why in `*error`: no such picture, one that is not whole (a JPEG whose
/// data ends before its end marker, a PNG without IEND or with a chunk whose CRC is wrong), one
/// that cannot be decoded, and one whose decode would cost more than the bounds above (more than
/// MaxCoverPixels, MaxDecodeBytes, MaxJpegScans or MaxDecodeCpuMs).
std::optional<QByteArray> coverPicture(const QByteArray &downloaded, QString *error);
