// SPDX-License-Identifier: GPL-3.0-or-later
// One input: the whole text of a CUE sheet a user points the player at, checked as the drive
// checks it before libcdio reads it.
#include "cuesheet.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

/// Whether a line of `text` starts with the keyword TRACK: a sheet without one is no disc.
bool hasTrackLine(QByteArrayView text)
{
    for (const QByteArrayView line :
        QByteArray::fromRawData(text.data(), text.size()).split('\n')) {
        const QByteArrayView trimmed = line.trimmed();
        if (trimmed.startsWith("TRACK") && trimmed.size() > 5
            && (trimmed[5] == ' ' || trimmed[5] == '\t'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > std::size_t(MaxCueSheetBytes))
        return 0; // the drive refuses larger sheets unread
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    // The sheet's own folder matters to its FILE lines: an absolute one and the working folder.
    for (const QString &path : {QStringLiteral("/media/disc/Album.cue"), QStringLiteral("a.CUE")}) {
        if (cueSheetPlayable(text, path) && !hasTrackLine(text))
            std::abort(); // a sheet without tracks was let through to libcdio
    }
    return 0;
}
