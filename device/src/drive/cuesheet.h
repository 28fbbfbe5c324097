#pragma once

#include <QByteArrayView>
#include <QString>

// libcdio plays a CUE sheet's disc from one file: the sheet's own name with ".bin" for ".cue",
// whatever the sheet's FILE lines say. A sheet that means anything else (a FLAC, a big-endian BIN,
// one BIN per track) would be played from the wrong file or as the wrong kind of samples: noise,
// or another disc's sound. These decide which sheets are played.

/// Sheets larger than this are not CUE sheets; they are not read.
inline constexpr qint64 MaxCueSheetBytes = 1 << 20;

bool isCueSheet(const QString &path);

/// The file libcdio reads the audio of the sheet `cuePath` from.
QString cueDataFile(const QString &cuePath);

/// Whether libcdio would play the sheet `text`, found at `cuePath`, as the disc it describes: it
/// has tracks, and each FILE line names the one file libcdio reads, as raw little-endian audio.
bool cueSheetPlayable(QByteArrayView text, const QString &cuePath);
