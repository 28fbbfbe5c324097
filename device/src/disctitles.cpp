// SPDX-License-Identifier: GPL-3.0-or-later
#include "disctitles.h"

#include "showntext.h"

namespace {
// These become spaces in cleanTitleText(): dropped like other control characters, they would join
// the words around them.
bool breaksLine(QChar c)
{
    switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x85: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

QString either(const QString &first, const QString &second)
{
    return first.isEmpty() ? second : first;
}
} // namespace

QString cleanTitleText(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A whole pair is judged as one code point, and its halves stay or go together; a lone
        // surrogate passes no branch and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const QChar low = text[++i];
            if (QChar::category(QChar::surrogateToUcs4(c, low)) != QChar::Other_Format) {
                kept += c;
                kept += low;
            }
        } else if (breaksLine(c)) {
            kept += u' ';
        } else if (!c.isSurrogate() && c.category() != QChar::Other_Control
            && !isFormatCharacter(c)) {
            kept += c;
        }
    }
    // Runs of spaces are collapsed before measuring, so they do not use up the limit.
    kept = kept.simplified();
    if (kept.size() > MaxTitleLength) {
        // Cuts one unit earlier when the limit would split a surrogate pair.
        const qsizetype cut
            = kept[MaxTitleLength - 1].isHighSurrogate() ? MaxTitleLength - 1 : MaxTitleLength;
        kept.truncate(cut);
        kept = kept.trimmed();
    }
    return kept;
}

// Merges field by field, a non-empty text in `own` winning; tracks only `other` has stay from the
// copy.
DiscTitles mergedTitles(const DiscTitles &own, const DiscTitles &other)
{
    DiscTitles merged = other;
    merged.title = either(own.title, other.title);
    merged.performer = either(own.performer, other.performer);
    for (auto track = own.tracks.cbegin(); track != own.tracks.cend(); ++track) {
        // Adds an empty entry when `other` lacks the track.
        TrackTitle &entry = merged.tracks[track.key()];
        entry.title = either(track->title, entry.title);
        entry.performer = either(track->performer, entry.performer);
    }
    return merged;
}

QString trackTitleText(const DiscTitles &titles, int trackNumber)
{
    const QString title = cleanTitleText(titles.tracks.value(trackNumber).title);
    return title.isEmpty() ? QStringLiteral("Track %1").arg(trackNumber) : title;
}

QString trackPerformer(const DiscTitles &titles, int trackNumber)
{
    // Both are cleaned before the choice, so a track performer with nothing left after cleaning
    // falls back to the disc's.
    return either(cleanTitleText(titles.tracks.value(trackNumber).performer),
        cleanTitleText(titles.performer));
}
