// SPDX-License-Identifier: GPL-3.0-or-later
#include "stubserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {
const QByteArray DiscPath = "/ws/2/discid/";

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 404:
        return "Not Found";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QString discIdOf(const QByteArray &target)
{
    const qsizetype start = target.indexOf(DiscPath);
    if (start < 0)
        return QString::fromLatin1(target.split('?').constFirst());
    const QByteArray rest = target.mid(start + DiscPath.size());
    return QString::fromLatin1(rest.left(rest.indexOf('?')));
}
} // namespace

StubServer::StubServer(const QHostAddress &address)
{
    m_clock.start();
    connect(&m_server, &QTcpServer::newConnection, this, &StubServer::onConnection);
    m_server.listen(address);
}

QUrl StubServer::url() const
{
    return QUrl(QStringLiteral("http://%1:%2")
                    .arg(m_server.serverAddress().toString())
                    .arg(m_server.serverPort()));
}

void StubServer::answer(const QString &discId, const QList<Response> &responses)
{
    m_responses.insert(discId, responses);
    m_served.remove(discId);
}

int StubServer::requestsFor(const QString &discId) const
{
    int count = 0;
    for (const Request &request : m_requests)
        count += discIdOf(request.target) == discId;
    return count;
}

int StubServer::openConnections() const
{
    int open = 0;
    for (const QTcpSocket *socket : findChildren<QTcpSocket *>())
        open += socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

void StubServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void StubServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0; buffer.remove(0, end + 4)) {
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        Request request;
        request.target = requestLine.value(1);
        request.atMs = m_clock.elapsed();
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("user-agent:"))
                request.userAgent = line.mid(line.indexOf(':') + 1).trimmed();
        }
        m_requests.append(request);
        respond(socket, request.target);
        emit requestReceived();
    }
    socket->setProperty("buffer", buffer);
}

void StubServer::respond(QTcpSocket *socket, const QByteArray &target)
{
    const QString discId = discIdOf(target);
    const QList<Response> responses = m_responses.value(
        discId, {{404, R"({"error":"Not Found","help":"For usage, please see: ..."})"}});
    const int served = m_served.value(discId);
    m_served.insert(discId, served + 1);
    const Response response = responses.value(std::min<qsizetype>(served, responses.size() - 1));
    if (response.hang)
        return;
    if (response.kind != Response::Whole) {
        stream(socket, response);
        return;
    }
    QByteArray message = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reasonOf(response.status) + "\r\nContent-Type: application/json; charset=utf-8"
        + "\r\nContent-Length: " + QByteArray::number(response.body.size());
    if (!response.location.isEmpty())
        message += "\r\nLocation: " + response.location;
    message += "\r\nConnection: close\r\n\r\n" + response.body;
    QTimer::singleShot(response.delayMs, socket, [socket = QPointer<QTcpSocket>(socket), message] {
        if (!socket)
            return;
        socket->write(message);
        socket->disconnectFromHost();
    });
}

void StubServer::stream(QTcpSocket *socket, const Response &response)
{
    const QByteArray status = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reasonOf(response.status) + "\r\nContent-Type: application/json; charset=utf-8";
    if (response.kind == Response::Endless && response.length > 0) {
        socket->write(status + "\r\nContent-Length: " + QByteArray::number(response.length)
            + "\r\nConnection: close\r\n\r\n");
        auto left = std::make_shared<qint64>(response.length);
        const auto more = [this, socket, body = response.body, left] {
            while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState
                && socket->bytesToWrite() < 4 * body.size()) {
                const qint64 written = socket->write(body.left(*left));
                if (written <= 0)
                    return;
                *left -= written;
                m_streamed += written;
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
        return;
    }
    socket->write(status + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    if (response.kind == Response::Endless) {
        const QByteArray chunk
            = QByteArray::number(response.body.size(), 16) + "\r\n" + response.body + "\r\n";
        // Another chunk whenever the system has taken most of what was written.
        const auto more = [this, socket, chunk] {
            while (socket->state() == QAbstractSocket::ConnectedState
                && socket->bytesToWrite() < 4 * chunk.size() && socket->write(chunk) > 0)
                m_streamed += chunk.size();
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
        return;
    }
    auto *drip = new QTimer(socket);
    const QByteArray body = response.body.isEmpty() ? QByteArray(" ") : response.body;
    connect(drip, &QTimer::timeout, socket, [this, socket, body, sent = qsizetype(0)]() mutable {
        if (socket->write("1\r\n" + body.mid(sent++ % body.size(), 1) + "\r\n") > 0)
            ++m_streamed;
    });
    drip->start(DripIntervalMs);
}