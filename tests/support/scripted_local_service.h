#pragma once
// A stand-in for VantrelService on 127.0.0.1:48737 for replies the real service is not
// made to give: each request gets the raw reply set for its path (or the default one), or
// the next of the replies set in turn (the last one repeating), and every request is kept.
// Tests that use it hold the service-port resource lock.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

namespace vantrel::test {

class ScriptedLocalService : public QObject {
public:
    explicit ScriptedLocalService(QByteArray defaultReply);

    // The reply for requests to `path` ("/ping", "/connect", ...).
    void answer(const QByteArray &path, QByteArray reply) { _replies.insert(path, {std::move(reply)}); }
    // One reply per request to `path`, in this order; the last one repeats.
    void answerInTurn(const QByteArray &path, QList<QByteArray> replies) { _replies.insert(path, std::move(replies)); }

    bool listening = false;
    int connections = 0;
    QList<QByteArray> requests;
    // The request lines, e.g. "GET /ping".
    QList<QByteArray> requestLines() const;

private:
    void accept();
    QByteArray replyFor(const QByteArray &request);
    static bool complete(const QByteArray &request);

    QTcpServer _server;
    QByteArray _defaultReply;
    QMap<QByteArray, QList<QByteArray>> _replies;
    QMap<QByteArray, int> _served;  // requests answered per path
};

// An HTTP/1.1 reply with the status line, a body and its length.
QByteArray httpReply(const QByteArray &statusLine, const QByteArray &body, const QByteArray &contentType = "application/json");

}  // namespace vantrel::test
