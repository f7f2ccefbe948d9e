#pragma once
// One request and its response over one fresh connection (plain or TLS, directly or through
// a proxy), read with HttpResponseReader so that the body's framing is checked byte by
// byte. The connection is closed when the exchange ends; nothing is reused.

#include "app/api/http_response_reader.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

// A wait without a limit of its own, for a transfer whose owner watches it instead.
inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::milliseconds::max();

struct HttpExchangePlan {
    QUrl url;                 // where the request goes
    QByteArray requestBytes;  // the whole request as it goes on the wire
    QNetworkProxy proxy;      // applied to the socket (none, SOCKS or an HTTP tunnel)
    QString connectHost;      // the proxy's address for plain HTTP through an HTTP proxy
    quint16 connectPort = 0;
    qint64 bodyLimit = kMaximumAnswerBytes;  // of a kept body
    std::optional<HttpBodyStream> stream;    // where a successful answer's body goes instead
};

class HttpExchange {
public:
    // What stopped an exchange before its response was complete.
    enum class Stop { None, ConnectTimeout, HeadTimeout, BodyTimeout, ConnectionFailed, Closed };

    static std::shared_ptr<HttpExchange> start(const HttpExchangePlan &plan, const QSslConfiguration &tls);
    ~HttpExchange();

    // Each wait returns once its step is done, the connection failed, or the time is up
    // (never, for kNoTimeLimit).
    QCoro::Task<> waitUntilSent(std::chrono::milliseconds timeout);
    QCoro::Task<> waitForHead(std::chrono::milliseconds timeout);
    QCoro::Task<> waitForBody(std::chrono::milliseconds timeout);

    Stop stop() const { return _stop; }
    const HttpResponseReader &reader() const { return _reader; }
    QAbstractSocket::SocketError socketError() const { return _socketError; }
    const QString &socketErrorText() const { return _socketErrorText; }

    // Drops the connection at once; a waiting step ends as Closed.
    void abort();

private:
    explicit HttpExchange(HttpResponseReader reader) : _reader(std::move(reader)) {}
    QCoro::Task<> waitFor(std::function<bool()> done, std::chrono::milliseconds timeout, Stop onTimeout);
    void pull();
    bool sent() const;

    QPointer<QSslSocket> _socket;
    bool _tls = false;
    HttpResponseReader _reader;
    Stop _stop = Stop::None;
    QAbstractSocket::SocketError _socketError = QAbstractSocket::UnknownSocketError;
    QString _socketErrorText;
};

}  // namespace vantrel
