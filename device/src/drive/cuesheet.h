// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// libcdio plays a CUE sheet's disc from one file: the sheet's own name with ".bin" for ".cue",
// whatever the sheet's FILE lines say. A sheet whose audio is in another file of its folder is
// played through a copy that leads libcdio there (CueRedirect). A sheet that means anything else
// (a FLAC, a big-endian BIN, one BIN per track, a file of another folder) would be played from
// the wrong file or as the wrong kind of samples: noise, or another disc's sound. These decide
// which sheets are played, and from which file.

/// Sheets larger than this are not CUE sheets; they are not read.
inline constexpr qint64 MaxCueSheetBytes = 1 << 20;

bool isCueSheet(const QString &path);

/// The file libcdio reads the audio of the sheet `cuePath` from when it opens the sheet itself.
QString cueDefaultDataFile(const QString &cuePath);

/// The files a sheet has read when it is played.
struct CueFiles
{
    /// The file its audio is in, absolute: the one file its FILE lines name, in the sheet's own
    /// folder, as raw little-endian audio (the default data file when it has no FILE line).
    /// Empty when the sheet is not played: no tracks, another kind of file, more than one file,
    /// a file of another folder, a CD-Text file elsewhere than in the sheet's folder.
    QString data;
    /// Whether `data` is another file than the default data file: libcdio must be led there.
    bool elsewhere = false;
    /// The CD-Text files its CDTEXTFILE lines name, absolute, as libcdio opens them while it
    /// reads the sheet: each a plain name in the sheet's folder.
    QStringList cdText;
    bool operator==(const CueFiles &) const = default;
};

/// The files of the sheet `text`, found at `cuePath`.
CueFiles cueFiles(QByteArrayView text, const QString &cuePath);
/// cueFiles() of the sheet at `cuePath`, read when it is a regular file of at most
/// MaxCueSheetBytes; no data file otherwise.
CueFiles readCueFiles(const QString &cuePath);

/// Whether libcdio would play the sheet `text`, found at `cuePath`, as the disc it describes.
bool cueSheetPlayable(QByteArrayView text, const QString &cuePath);

/// The sheet `text` as libcdio may read a copy of it in another folder: without the lines that
/// make it open a CD-Text file, which would be looked for beside the copy.
QByteArray cueSheetCopy(QByteArrayView text);
