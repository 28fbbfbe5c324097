#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

/// A stand-in for the MusicBrainz web service on 127.0.0.1: answers each disc ID's requests
/// with the responses given for it, in turn (the last one over and over), and 404 for a disc
/// it was told nothing of.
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
    };
    struct Request
    {
        QByteArray target; ///< path and query
        QByteArray userAgent;
        qint64 atMs = 0; ///< since the server started
    };

    StubServer();

    /// The server's address, to be given as the lookup's server.
    QUrl url() const;
    void answer(const QString &discId, const QList<Response> &responses);
    const QList<Request> &requests() const { return m_requests; }
    /// How many requests asked for `discId`.
    int requestsFor(const QString &discId) const;

signals:
    void requestReceived();

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &target);

    QTcpServer m_server;
    QElapsedTimer m_clock;
    QHash<QString, QList<Response>> m_responses;
    QHash<QString, int> m_served;
    QList<Request> m_requests;
};
