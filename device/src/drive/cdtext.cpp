#include "cdtext.h"

#include <QStringDecoder>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

QString decoded(QByteArrayView field)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(field);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(field);
}

QString field(const cdtext_t *cdText, cdtext_field_t key, track_t track)
{
    const char *raw = cdtext_get_const(cdText, key, track);
    return raw ? titleFromCdText(QByteArrayView(raw)) : QString();
}

} // namespace

QString titleFromCdText(QByteArrayView field)
{
    QString text = decoded(field).trimmed();
    for (const char32_t c : text.toUcs4()) {
        if (isControl(c))
            return {};
    }
    if (text.size() > MaxTitleLength) {
        qsizetype cut = MaxTitleLength;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut).trimmed() + QChar(0x2026);
    }
    return text;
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
