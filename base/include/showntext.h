// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

/// The most characters of a text from outside (a name, a title, an error's text) shown at once.
inline constexpr qsizetype MaxShownLength = 300;

/// `text` fit to be shown whoever wrote it: format characters (Unicode category Cf: the bidi
/// controls that turn a name around, zero-width characters) and control characters other than
/// line breaks are dropped, so are unpaired surrogates; a tab becomes a space. The result is cut
/// to `maxLength` characters, the last of them an ellipsis, without splitting a surrogate pair.
QString shownText(QStringView text, qsizetype maxLength = MaxShownLength);

/// Whether `c` is a format character (Cf), which changes how the text around it is drawn while
/// being invisible itself.
bool isFormatCharacter(QChar c);
