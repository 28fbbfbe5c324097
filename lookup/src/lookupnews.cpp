// SPDX-License-Identifier: GPL-3.0-or-later
#include "lookupnews.h"

QByteArray keptLine(LookupKept what)
{
    return what == LookupKept::Cover ? QByteArrayLiteral(R"({"version":1,"kept":"cover"})")
                                     : QByteArrayLiteral(R"({"version":1,"kept":"accuraterip"})");
}

std::optional<LookupKept> keptFromLine(const QByteArray &line)
{
    // Compared whole: the program writes these lines and no others like them.
    for (const LookupKept what : {LookupKept::AccurateRip, LookupKept::Cover}) {
        if (line == keptLine(what))
            return what;
    }
    return std::nullopt;
}
