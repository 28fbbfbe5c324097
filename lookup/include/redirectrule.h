// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class QNetworkReply;

/// Where a request of the lookup may be sent on by a redirect. None leads to anything but an http
/// or https address with a host, nor from https down to http.
enum class RedirectRule {
    SameServer, ///< the same scheme, host and port: the disc ID goes to the server the user chose
    SameHost, ///< the same host, on any port, http to https allowed
    AnyHost, ///< any host: the cover archive keeps its pictures on another
};

/// Whether `url` is an http or https address with a host.
bool isWebAddress(const QUrl &url);

/// Whether a request at `from` may follow a redirect to `to` under `rule`.
bool mayFollowRedirect(const QUrl &from, const QUrl &to, RedirectRule rule);

/// What a redirect asks of a request at `from` that has followed `followed` of at most `most`:
/// where to go next, or why not (`refusal`, not empty then).
struct RedirectStep
{
    QUrl target;
    QString refusal;
};

/// The step `reply` (an answer to a request at `from`) asks for; nothing when it is no redirect.
std::optional<RedirectStep> redirectStep(
    const QNetworkReply &reply, const QUrl &from, int followed, int most, RedirectRule rule);
