#include "cdtext.h"

#include <QStringDecoder>

#include <algorithm>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

/// `bytes` as UTF-8; empty with `valid` false when they are not.
QString fromStrictUtf8(QByteArrayView bytes, bool *valid)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    *valid = !utf8.hasError();
    return text;
}

/// libcdio reads a CUE sheet's text as Latin-1 and hands it on as UTF-8, so a sheet written in
/// UTF-8, as most now are, comes out encoded twice ("CafÃ©"): undo that where it happened.
QString encodedOnce(const QString &text)
{
    const bool onlyLatin1
        = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    const bool onlyAscii
        = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!onlyLatin1 || onlyAscii)
        return text;
    bool valid = false;
    const QString once = fromStrictUtf8(text.toLatin1(), &valid);
    return valid ? once : text;
}

QString decoded(QByteArrayView field)
{
    bool valid = false;
    const QString text = fromStrictUtf8(field, &valid);
    return valid ? encodedOnce(text) : QString::fromLatin1(field);
}

QString field(const cdtext_t *cdText, cdtext_field_t key, track_t track)
{
    const char *raw = cdtext_get_const(cdText, key, track);
    return raw ? titleFromCdText(QByteArrayView(raw)) : QString();
}

} // namespace

QString titleFromCdText(QByteArrayView field)
{
    const QString text = decoded(field);
    const bool binary
        = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isControl(c.unicode()); });
    return binary ? QString() : cleanTitleText(text);
}

DiscTitles readCdText(CdIo_t *cdio, const Toc &toc)
{
    const cdtext_t *cdText = cdio_get_cdtext(cdio);
    if (!cdText)
        return {};
    DiscTitles titles;
    titles.title = field(cdText, CDTEXT_FIELD_TITLE, 0);
    titles.performer = field(cdText, CDTEXT_FIELD_PERFORMER, 0);
    for (const TocTrack &track : toc.tracks) {
        const TrackTitle title {field(cdText, CDTEXT_FIELD_TITLE, track_t(track.number)),
            field(cdText, CDTEXT_FIELD_PERFORMER, track_t(track.number))};
        if (!title.title.isEmpty() || !title.performer.isEmpty())
            titles.tracks.insert(track.number, title);
    }
    return titles;
}
