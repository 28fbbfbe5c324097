// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

/// What decoding one JPEG picture may cost, whatever its bytes say.
struct JpegLimits
{
    qint64 maxPixels = 0; ///< the picture's size as it says, judged before anything is decoded
    /// The decoder's own memory: a progressive picture holds all its coefficients (128 bytes
    /// for each 8 x 8 block of each component) until its last scan.
    qint64 maxMemoryBytes = 0;
    int maxScans = 0; ///< a progressive picture's scans; each costs a pass over its blocks
    int maxCpuMs = 0; ///< CPU time of the thread that decodes
};

/// `jpeg` decoded with libjpeg, at the smallest of its scales (1/8 to 1) that still covers the
/// picture's size fitted into `fit`, as RGB; std::nullopt, with why in `*error`, for a picture
/// that cannot be decoded or would cost more than `limits`, and for one that is not whole: its
/// data ends before its end marker. A CMYK picture is taken as Adobe writes it (inverted when
/// it carries Adobe's marker).
std::optional<QImage> decodeJpeg(
    const QByteArray &jpeg, const QSize &fit, const JpegLimits &limits, QString *error);
