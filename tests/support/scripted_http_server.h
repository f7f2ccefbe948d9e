#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (or another local address) for transport tests:
// answers are scripted per path (status, body, delay, a reset or a plain close, a body
// streamed without end, a body held back until the test releases it), every request is
// recorded, and with a certificate it speaks TLS. One request per connection.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <optional>

namespace vantrel::test {

using namespace Qt::StringLiterals;

struct HttpExchange {
    QByteArray method;
    QByteArray target;                     // as sent: a path, or an absolute URI when we are a proxy
    QByteArray path;                       // the target without scheme and authority
    QMap<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;

    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct ScriptedAnswer {
    enum class Action { Respond, Reset, Close, Hang, Stall, Raw, Stream, Held };
    Action action = Action::Respond;
    int status = 200;
    QByteArray body;
    std::chrono::milliseconds delay{0};
    qint64 streamBytes = 0;  // Stream: body bytes after the head, -1 without end
    bool chunked = false;    // Stream: in chunked coding (without end: never a last chunk)
    qsizetype heldAt = 0;    // Held: how much of the body goes at once

    static ScriptedAnswer json(int status, QByteArray body, std::chrono::milliseconds delay = {});
    static ScriptedAnswer reset();                                    // RST instead of an answer
    static ScriptedAnswer close();                                    // closes without answering
    static ScriptedAnswer hang();                                     // never answers
    static ScriptedAnswer stall(int status, QByteArray partialBody);  // head and part of the body, then nothing
    static ScriptedAnswer raw(QByteArray response);                   // these bytes as they are, then a close
    // `head` (status line and fields up to the empty line), then `bodyBytes` of body made as
    // the client takes them, never built in memory; the connection closes after the body.
    static ScriptedAnswer streamed(QByteArray head, qint64 bodyBytes, bool chunked = false);
    // The head and the first `heldAt` bytes of `body` at once, the rest on releaseHeld().
    static ScriptedAnswer held(int status, QByteArray body, qsizetype heldAt);
};

// Certificate and key files (PEM) for a TLS server.
struct TlsIdentity {
    QString certificateFile;
    QString keyFile;
    // A self-signed certificate for `host` (an address), made with openssl in `directory`.
    static TlsIdentity selfSigned(const QString &directory, const QString &host = u"127.0.0.1"_s);
};

class ScriptedHttpServer : public QTcpServer {
public:
    // Port 0 picks a free one.
    explicit ScriptedHttpServer(quint16 port = 0, std::optional<TlsIdentity> tls = std::nullopt,
                                const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    ~ScriptedHttpServer() override;

    quint16 port() const { return serverPort(); }
    QString baseUrl() const;

    // Requests whose path starts with `pathPrefix` get `answer`, `times` times (-1: always).
    // Rules are tried in the order they were added; unmatched requests get `fallback`.
    ScriptedHttpServer &answer(const QByteArray &pathPrefix, ScriptedAnswer answer, int times = -1);
    ScriptedAnswer fallback = ScriptedAnswer::json(404, R"({"detail":"not found"})");

    const QList<HttpExchange> &exchanges() const { return _exchanges; }
    int count(const QByteArray &pathPrefix) const;
    int connections() const { return _connections; }
    // Sends the rest of every held body.
    void releaseHeld();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Rule {
        QByteArray prefix;
        ScriptedAnswer answer;
        int remaining;
    };
    struct Held {
        QPointer<QTcpSocket> socket;
        QByteArray rest;
    };
    void serve(QTcpSocket *socket);
    void onRequest(QTcpSocket *socket, HttpExchange exchange);
    ScriptedAnswer answerFor(const QByteArray &path);

    std::optional<TlsIdentity> _tls;
    QList<Held> _held;
    QList<Rule> _rules;
    QList<HttpExchange> _exchanges;
    int _connections = 0;
};

// A loopback port that nothing listens on (connections are refused).
quint16 unusedLoopbackPort();

}  // namespace vantrel::test
