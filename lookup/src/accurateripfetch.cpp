#include "accurateripfetch.h"

#include "boundedreply.h"
#include "coverfetch.h"
#include "lookuplog.h"

#include <QNetworkReply>
#include <QNetworkRequest>

AccurateRipFetch::AccurateRipFetch(const QByteArray &userAgent, const QUrl &server,
    const AccurateRipCache &cache, const LookupTiming &timing, QObject *parent)
    : QObject(parent)
    , m_userAgent(userAgent)
    , m_server(server)
    , m_cache(cache)
    , m_timing(timing)
{ }

AccurateRipFetch::~AccurateRipFetch() = default;

void AccurateRipFetch::fetch(const AccurateRipDiscId &disc)
{
    m_disc = disc;
    m_redirects = 0;
    m_url = accurateRipUrl(m_server, disc);
    if (m_url.isEmpty() || m_server.host().isEmpty()) {
        QTimer::singleShot(0, this, &AccurateRipFetch::finished);
        return;
    }
    send();
}

void AccurateRipFetch::send()
{
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setRawHeader("Accept", "application/octet-stream");
    request.setTransferTimeout(m_timing.transferTimeoutMs);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    readBounded(m_network.get(request), MaxAccurateRipAnswerSize, m_timing.requestDeadlineMs, this,
        [this](QNetworkReply *done, const QByteArray &body, ReplyCut cut) {
            onFinished(done, body, cut);
        });
}

void AccurateRipFetch::onFinished(QNetworkReply *reply, const QByteArray &body, ReplyCut cut)
{
    reply->deleteLater();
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
    if (reply->error() != QNetworkReply::NoError && (status < 400 || status > 599)) {
        fail(reply->errorString());
        return;
    }
    if (status == 404) {
        qCDebug(lcLookup) << "no AccurateRip entry for" << accurateRipFileName(m_disc);
        m_cache.markNotFound(m_disc);
    } else if (status != 200) {
        fail(QStringLiteral("HTTP status %1").arg(status));
        return;
    } else {
        QString error;
        if (parseAccurateRipAnswer(body, m_disc, &error).isEmpty()) {
            fail(error);
            return;
        }
        m_cache.store(m_disc, body);
    }
    emit finished();
}

bool AccurateRipFetch::followRedirect(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!isRedirectStatus(status))
        return false;
    const QUrl target
        = m_url.resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    if (!mayFollowCoverRedirect(m_url, target)) {
        fail(QStringLiteral("redirected from %1 to %2://%3, not followed")
                 .arg(m_url.scheme(), target.scheme().left(16), target.host().left(100)));
    } else if (m_redirects >= MaxAccurateRipRedirects) {
        fail(QStringLiteral("more than %1 redirects").arg(MaxAccurateRipRedirects));
    } else {
        m_url = target;
        ++m_redirects;
        send();
    }
    return true;
}

void AccurateRipFetch::fail(const QString &reason)
{
    qCWarning(lcLookup).noquote() << "no AccurateRip entry for" << accurateRipFileName(m_disc)
                                  << "from" << m_url.host() << "for now:" << reason;
    emit finished();
}
