// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdtext.h"

#include <QStringDecoder>

#include <algorithm>
#include <memory>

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

quint16 packCrc(QByteArrayView pack)
{
    quint16 crc = 0;
    for (qsizetype i = 0; i < CdTextPackBytes - 2; ++i) {
        crc ^= quint16(quint8(pack[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return quint16(~crc);
}

DiscTitles titlesFrom(const cdtext_t *cdText, const Toc &toc)
{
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

bool isImage(const CdIo_t *cdio)
{
    const driver_id_t driver = cdio_get_driver_id(cdio);
    return driver == DRIVER_BINCUE || driver == DRIVER_CDRDAO || driver == DRIVER_NRG;
}

/// The drive's CD-Text packs, after READ TOC format 5's header; empty without CD-Text.
QByteArray rawPacks(CdIo_t *cdio)
{
    const std::unique_ptr<uint8_t, void (*)(void *)> raw(cdio_get_cdtext_raw(cdio), &cdio_free);
    if (!raw)
        return {};
    // The header's length counts what follows its own two bytes: two reserved, then the packs.
    const qsizetype length = qsizetype(raw.get()[0]) << 8 | raw.get()[1];
    if (length <= 2)
        return {};
    return {reinterpret_cast<const char *>(raw.get()) + 4, length - 2};
}

} // namespace

bool cdTextPacksIntact(QByteArrayView packs)
{
    if (packs.isEmpty() || packs.size() % CdTextPackBytes != 0)
        return false;
    for (qsizetype at = 0; at < packs.size(); at += CdTextPackBytes) {
        const QByteArrayView pack = packs.sliced(at, CdTextPackBytes);
        const quint16 stored = quint16(quint8(pack[16]) << 8 | quint8(pack[17]));
        if (stored != packCrc(pack))
            return false;
    }
    return true;
}

QString titleFromCdText(QByteArrayView field)
{
    const QString text = decoded(field);
    const bool binary
        = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isControl(c.unicode()); });
    return binary ? QString() : cleanTitleText(text);
}

DiscTitles readCdText(CdIo_t *cdio, const Toc &toc)
{
    // A sheet's text comes from the sheet: there are no packs to check.
    if (isImage(cdio)) {
        const cdtext_t *cdText = cdio_get_cdtext(cdio);
        return cdText ? titlesFrom(cdText, toc) : DiscTitles {};
    }
    QByteArray packs = rawPacks(cdio);
    if (packs.isEmpty())
        return {};
    if (!cdTextPacksIntact(packs))
        return {};
    const std::unique_ptr<cdtext_t, void (*)(cdtext_t *)> cdText(cdtext_init(), &cdtext_destroy);
    if (!cdText
        || cdtext_data_init(
               cdText.get(), reinterpret_cast<uint8_t *>(packs.data()), std::size_t(packs.size()))
            != 0)
        return {};
    return titlesFrom(cdText.get(), toc);
}
