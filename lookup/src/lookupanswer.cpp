// SPDX-License-Identifier: GPL-3.0-or-later
#include "lookupanswer.h"

#include "discidresponse.h"

namespace {
constexpr int HttpOk = 200;
constexpr int HttpNotFound = 404;
constexpr int HttpTooManyRequests = 429;
constexpr int HttpBadGateway = 502;
constexpr int HttpServiceUnavailable = 503;
constexpr int HttpGatewayTimeout = 504;
} // namespace

LookupAnswer interpretAnswer(
    const HttpAnswer &answer, const QString &discId, const Toc &toc, const QString &territory)
{
    if (!answer.transportError.isEmpty())
        return {LookupAnswer::Retry, {}, answer.transportError};
    switch (answer.status) {
    case HttpOk: {
        QString error;
        DiscTitles titles = parseDiscIdResponse(answer.body, discId, toc, &error, territory);
        if (!error.isEmpty())
            return {LookupAnswer::Failed, {}, error};
        if (titles.isEmpty())
            return {LookupAnswer::NotFound, {}, {}};
        return {LookupAnswer::Titles, titles, {}};
    }
    case HttpNotFound:
        return {LookupAnswer::NotFound, {}, {}};
    case HttpTooManyRequests:
    case HttpBadGateway:
    case HttpServiceUnavailable:
    case HttpGatewayTimeout:
        return {LookupAnswer::Retry, {}, QStringLiteral("HTTP status %1").arg(answer.status)};
    default:
        return {LookupAnswer::Failed, {}, QStringLiteral("HTTP status %1").arg(answer.status)};
    }
}
