// SPDX-License-Identifier: GPL-3.0-or-later
#include "accurateripresult.h"

// Turns a track's AccurateRip result into one line of text, chosen by its verdict and filled with
// the numbers that verdict carries; None gives an empty string.
QString accurateRipText(const AccurateRipResult &result)
{
    switch (result.verdict) {
    case AccurateRipResult::Verdict::Verified:
        // The sign goes in apart from the magnitude, so 0 reads +0 and -30 reads -30; widening
        // before qAbs keeps the lowest int from overflowing.
        return QStringLiteral("AccurateRip: verified, confidence %1, offset %2%3")
            .arg(result.confidence)
            .arg(result.offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
            .arg(qAbs(qint64(result.offset)));
    case AccurateRipResult::Verdict::NoMatch:
        return QStringLiteral("AccurateRip: no match");
    case AccurateRipResult::Verdict::NotInDatabase:
        return QStringLiteral("AccurateRip: disc not in AccurateRip");
    case AccurateRipResult::Verdict::Concealed:
        return result.concealed == 1
            ? QStringLiteral("AccurateRip: not verified, 1 sample concealed")
            : QStringLiteral("AccurateRip: not verified, %1 samples concealed")
                  .arg(result.concealed);
    case AccurateRipResult::Verdict::None:
        break;
    }
    return {};
}
