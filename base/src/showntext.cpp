// SPDX-License-Identifier: GPL-3.0-or-later
#include "showntext.h"

#include <algorithm>

namespace {
constexpr QChar Ellipsis = u'\u2026';

/// `text` cut to `maxLength` with an ellipsis as its last character.
QString cut(QString text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    if (maxLength <= 0)
        return {};
    qsizetype keep = maxLength - 1;
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    text.truncate(keep);
    text += Ellipsis;
    return text;
}
} // namespace

bool isFormatCharacter(QChar c)
{
    return c.category() == QChar::Other_Format;
}

QString shownText(QStringView text, qsizetype maxLength)
{
    QString kept;
    // A text of a million characters is cut to a few hundred: look no further than needed.
    const qsizetype enough = maxLength + 1;
    kept.reserve(std::min(text.size(), enough));
    for (qsizetype i = 0; i < text.size() && kept.size() < enough; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t point = QChar::surrogateToUcs4(c, text[i + 1]);
            if (QChar::category(point) != QChar::Other_Format) {
                kept += c;
                kept += text[i + 1];
            }
            ++i;
        } else if (c == u'\t') {
            kept += u' ';
        } else if (c == u'\n'
            || (!c.isSurrogate() && !isFormatCharacter(c)
                && c.category() != QChar::Other_Control)) {
            kept += c; // line breaks are kept, other controls go
        }
    }
    return cut(std::move(kept), maxLength);
}
