// SPDX-License-Identifier: GPL-3.0-or-later
#include "accurateripfetch.h"

#include "boundedreply.h"
#include "lookuplog.h"
#include "redirectrule.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

// Asks a server for the entry of one disc, has the cache keep the answer and says through
// finished() whether it did. fetch() works out the address and starts a deadline for the whole
// job; send() makes one request through readBounded(), which hands the ended reply to
// onFinished(). A redirect leads back to send() with a new m_url, and any other result goes to
// end(), directly or by way of fail(). m_fetching lets only the first result of a fetch through.
AccurateRipFetch::AccurateRipFetch(const QByteArray &userAgent, const QUrl &server,
    const AccurateRipCache &cache, const LookupTiming &timing, QObject *parent)
    : QObject(parent)
    , m_userAgent(userAgent)
    , m_server(server)
    , m_cache(cache)
    , m_timing(timing)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_reply) {
            // Nothing of it reaches this fetch any more.
            m_reply->disconnect(this);
            // abort() emits finished() itself, so with the connection still in place onFinished()
            // would run in the middle of this handler and could report its own reason first.
            m_reply->abort();
            // onFinished() does this for other replies, but it no longer runs for this one.
            m_reply->deleteLater();
        }
        fail(QStringLiteral("not done within %1 ms").arg(m_timing.fetchDeadlineMs));
    });
}

AccurateRipFetch::~AccurateRipFetch() = default;

void AccurateRipFetch::fetch(const AccurateRipDiscId &disc)
{
    m_disc = disc;
    m_redirects = 0;
    m_url = accurateRipUrl(m_server, disc);
    // Set before the early exit below, since end() does nothing while it is false.
    m_fetching = true;
    if (m_url.isEmpty() || m_server.host().isEmpty()) {
        // Put off to the event loop, so that finished() is not emitted while the caller is still
        // inside fetch().
        QTimer::singleShot(0, this, [this] { end(false); });
        return;
    }
    m_deadline.start(m_timing.fetchDeadlineMs);
    send();
}

void AccurateRipFetch::send()
{
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setRawHeader("Accept", "application/octet-stream");
    request.setTransferTimeout(m_timing.transferTimeoutMs);
    // Qt must not follow redirects by itself: followRedirect() has to see each step to count it
    // and to hold it to the same host.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_network.get(request);
    readBounded(m_reply, MaxAccurateRipAnswerSize, m_timing.requestDeadlineMs, this,
        [this](QNetworkReply *done, const QByteArray &body, ReplyCut cut) {
            onFinished(done, body, cut);
        });
}

void AccurateRipFetch::onFinished(QNetworkReply *reply, const QByteArray &body, ReplyCut cut)
{
    reply->deleteLater();
    // A cut reply was aborted and so carries an error too; the cut is looked at first to name the
    // real reason. The size is checked as well because the last read in readBounded() can pass the
    // limit without a cut.
    if (cut == ReplyCut::TooLarge || body.size() > MaxAccurateRipAnswerSize) {
        fail(QStringLiteral("an answer larger than %1 bytes").arg(MaxAccurateRipAnswerSize));
        return;
    }
    if (cut == ReplyCut::PastDeadline) {
        fail(QStringLiteral("no whole answer within %1 ms").arg(m_timing.requestDeadlineMs));
        return;
    }
    if (followRedirect(reply))
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt reports 4xx and 5xx answers as errors too; those go on to the status checks below. An
    // error with any other status, such as a connection lost during a 200, ends here, before a
    // partial body is parsed.
    if (reply->error() != QNetworkReply::NoError && (status < 400 || status > 599)) {
        fail(reply->errorString());
        return;
    }
    if (status == 404) {
        qCDebug(lcLookup) << "no AccurateRip entry for" << accurateRipFileName(m_disc);
        end(m_cache.markNotFound(m_disc));
        return;
    }
    if (status != 200) {
        fail(QStringLiteral("HTTP status %1").arg(status));
        return;
    } else {
        QString error;
        // The parsed result serves only as a test; what is stored is the body as it came.
        if (parseAccurateRipAnswer(body, m_disc, &error).isEmpty()) {
            fail(error);
            return;
        }
        end(m_cache.store(m_disc, body));
    }
}

bool AccurateRipFetch::followRedirect(QNetworkReply *reply)
{
    const std::optional<RedirectStep> step
        = redirectStep(*reply, m_url, m_redirects, MaxAccurateRipRedirects, RedirectRule::SameHost);
    // No step means the reply is no redirect and onFinished() goes on with it. In the other cases
    // true tells it that the reply has been dealt with.
    if (!step)
        return false;
    if (!step->refusal.isEmpty()) {
        fail(step->refusal);
        return true;
    }
    m_url = step->target;
    ++m_redirects;
    send();
    return true;
}

void AccurateRipFetch::fail(const QString &reason)
{
    if (!m_fetching)
        return;
    qCWarning(lcLookup).noquote() << "no AccurateRip entry for" << accurateRipFileName(m_disc)
                                  << "from" << m_url.host() << "for now:" << reason;
    end(false);
}

void AccurateRipFetch::end(bool kept)
{
    // The flag is cleared and the deadline stopped before the signal, so a slot that calls fetch()
    // from finished() does not have its new fetch undone here.
    if (!std::exchange(m_fetching, false))
        return;
    m_deadline.stop();
    emit finished(kept);
}
