// SPDX-License-Identifier: GPL-3.0-or-later
#include "redirectrule.h"

#include "boundedreply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
int portOf(const QUrl &url)
{
    return url.port(url.scheme() == u"https" ? 443 : 80);
}

bool sameHost(const QUrl &a, const QUrl &b)
{
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0;
}
} // namespace

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https")
        && !url.host().isEmpty();
}

// Two conditions hold under every rule: the target is a web address, and https never steps down to
// http. SameHost therefore still lets http move up to https, or to another port, which SameServer
// refuses.
bool mayFollowRedirect(const QUrl &from, const QUrl &to, RedirectRule rule)
{
    if (!isWebAddress(to) || (from.scheme() == u"https" && to.scheme() != u"https"))
        return false;
    switch (rule) {
    case RedirectRule::SameServer:
        return to.scheme() == from.scheme() && sameHost(from, to) && portOf(from) == portOf(to);
    case RedirectRule::SameHost:
        return sameHost(from, to);
    case RedirectRule::AnyHost:
        return true;
    }
    return false;
}

// No value means the reply is not a redirect. Otherwise an empty refusal means the target may be
// requested, and a filled one says why not.
std::optional<RedirectStep> redirectStep(
    const QNetworkReply &reply, const QUrl &from, int followed, int most, RedirectRule rule)
{
    if (!isRedirectStatus(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
        return std::nullopt;
    // The server may send a relative target, so it is resolved against the address that was asked.
    const QUrl target
        = from.resolved(reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    if (!mayFollowRedirect(from, target, rule)) {
        // What came from the server is named only in part, and plainly.
        return RedirectStep {target,
            QStringLiteral("redirected from %1://%2 to %3://%4, not followed")
                .arg(
                    from.scheme(), from.host(), target.scheme().left(16), target.host().left(100))};
    }
    // followed counts the redirects already taken: with most at 3, the values 0 to 2 pass and 3 is
    // refused.
    if (followed >= most)
        return RedirectStep {target, QStringLiteral("more than %1 redirects").arg(most)};
    return RedirectStep {target, {}};
}
