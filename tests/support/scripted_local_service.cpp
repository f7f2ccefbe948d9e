/*
 * A fake local service on a fixed loopback port. accept gives each connection its own slot in
 * requests and appends bytes until complete sees the head and declared body. It then writes
 * replyFor's reply and closes. replyFor advances a per-path turn counter over that path's reply
 * list.
 */
#include "tests/support/scripted_local_service.h"

#include <QTcpSocket>

namespace vantrel::test {

ScriptedLocalService::ScriptedLocalService(QByteArray defaultReply) : _defaultReply(std::move(defaultReply)) {
    QObject::connect(&_server, &QTcpServer::newConnection, this, [this] { accept(); });
    // listening records whether the bind worked; listen fails when something else holds the port.
    listening = _server.listen(QHostAddress::LocalHost, 48737);
}

QList<QByteArray> ScriptedLocalService::requestLines() const {
    QList<QByteArray> lines;
    for (const QByteArray &request : requests) lines << request.left(request.indexOf(" HTTP/"));
    return lines;
}

void ScriptedLocalService::accept() {
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        ++connections;
        requests.append(QByteArray());
        // The index is captured rather than a reference, since requests may reallocate as it
        // grows.
        const auto index = requests.size() - 1;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
            requests[index] += socket->readAll();
            if (!complete(requests[index])) return;
            socket->write(replyFor(requests[index]));
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

QByteArray ScriptedLocalService::replyFor(const QByteArray &request) {
    const QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
    const QList<QByteArray> replies = _replies.value(path);
    if (replies.isEmpty()) return _defaultReply;
    // Turns count every request to the path: with replies [a, b], turns 0, 1 and 2 get a, b and b.
    const int turn = _served[path]++;
    return replies.value(std::min<int>(turn, int(replies.size()) - 1));
}

bool ScriptedLocalService::complete(const QByteArray &request) {
    const auto headEnd = request.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    // The search runs on a lower-cased copy, and 15 is the length of "content-length:"; a match
    // beyond the head is ignored.
    const auto lengthAt = request.toLower().indexOf("content-length:");
    if (lengthAt < 0 || lengthAt > headEnd) return true;
    const auto lineEnd = request.indexOf("\r\n", lengthAt);
    const int length = request.mid(lengthAt + 15, lineEnd - lengthAt - 15).trimmed().toInt();
    return request.size() >= headEnd + 4 + length;
}

QByteArray httpReply(const QByteArray &statusLine, const QByteArray &body, const QByteArray &contentType) {
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: " + contentType +
           "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace vantrel::test
