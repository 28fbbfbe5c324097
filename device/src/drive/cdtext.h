#pragma once

#include "disctitles.h"
#include "toc.h"

#include <QByteArrayView>
#include <QString>

struct _CdIo; // NOLINT(bugprone-reserved-identifier): libcdio names it so

/// A CD-Text field as a title to show, cleaned as every title is (cleanTitleText()); empty when
/// the field holds no text but binary data (control characters). Bytes that are not UTF-8 are
/// read as Latin-1, CD-Text's own character set.
QString titleFromCdText(QByteArrayView field);

/// The disc's titles from its CD-Text: from a drive, or from a CUE sheet's TITLE and PERFORMER
/// lines. Empty when the disc has none.
DiscTitles readCdText(_CdIo *cdio, const Toc &toc);
