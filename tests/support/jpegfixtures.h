// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

/// How a JPEG fixture keeps its colours.
enum class JpegColours {
    Grey, ///< one component
    Ycc, ///< YCbCr, its colour at half resolution either way, as cameras write it
    Cmyk, ///< CMYK as Adobe writes it: inverted, with Adobe's marker
};

/// A progressive JPEG of `size`, every pixel `colour` (its grey level for Grey), written by
/// libjpeg: about ten scans.
QByteArray progressiveJpeg(const QSize &size, const QColor &colour, JpegColours colours);

/// `jpeg` with its frame header saying `size`: a decoder sizes its buffers from the header,
/// before it has read any of the data.
QByteArray withFrameSize(const QByteArray &jpeg, const QSize &size);

/// `jpeg` (progressive) with its last scan repeated, before its end marker, until it has
/// `scans` scans in all: each is a pass over the whole picture for a decoder that takes them.
QByteArray withScans(const QByteArray &jpeg, int scans);

/// A JPEG of `size` whose every pixel differs from its neighbours, written by Qt: its data is
/// most of it, so that a cut anywhere leaves rows without data.
QByteArray detailedJpeg(const QSize &size);
