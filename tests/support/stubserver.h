// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

/// A stand-in for the MusicBrainz web service on 127.0.0.1 (or another loopback address): answers
/// each disc ID's requests with the responses given for it, in turn (the last one over and over),
/// and 404 for a disc it was told nothing of. Any other request is answered by its path (without
/// the query) as if it were a disc ID, so it can stand in for a cover archive or an image host
/// too. It can be hostile: redirect, send a body that never ends, or drip.
class StubServer : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        int delayMs = 0; ///< before answering
        bool hang = false; ///< never answer
        QByteArray location = {}; ///< a Location header, for a redirect
        enum Body {
            Whole, ///< `body`, with its length
            Endless, ///< chunks of `body` as fast as they are taken, never an end
            Drip, ///< `body` one byte at a time, DripIntervalMs apart
        };
        Body kind = Whole;
        /// With Endless: an end after all, `body` over and over up to this many bytes, announced
        /// in Content-Length, without the whole ever being held here.
        qint64 length = 0;
    };
    static constexpr int DripIntervalMs = 20;
    struct Request
    {
        QByteArray target; ///< path and query
        QByteArray userAgent;
        qint64 atMs = 0; ///< since the server started
    };

    explicit StubServer(const QHostAddress &address = QHostAddress::LocalHost);

    /// The server's address, to be given as the lookup's server.
    QUrl url() const;
    /// How to answer `discId`, or a path such as "/release/ID/front-500".
    void answer(const QString &discId, const QList<Response> &responses);
    const QList<Request> &requests() const { return m_requests; }
    /// How many requests asked for `discId`.
    int requestsFor(const QString &discId) const;
    /// Bytes of bodies that never end or drip, handed to the system so far.
    qint64 streamedBytes() const { return m_streamed; }
    /// How many connections are open now.
    int openConnections() const;

signals:
    void requestReceived();

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &target);
    void stream(QTcpSocket *socket, const Response &response);

    QTcpServer m_server;
    QElapsedTimer m_clock;
    QHash<QString, QList<Response>> m_responses;
    QHash<QString, int> m_served;
    QList<Request> m_requests;
    qint64 m_streamed = 0;
};
