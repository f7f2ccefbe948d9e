#pragma once
// The HTTP client of one attempt. Each attempt gets a fresh one and closes it forcefully
// afterwards, so no connection is reused across attempts. Two routes differ only in proxy
// selection: `direct` never uses a proxy, `system` takes the platform's proxy settings
// (the environment's proxy variables on Linux, the system settings on Windows). HTTP/1.1 is
// spoken here, over Qt's sockets, so that a body is accepted only as its framing announces.
//
// What a server may send is bounded: a body beyond its limit is refused as soon as its length
// is known or its reading passes the limit, and GET follows redirects (at most five, never
// from HTTPS down to HTTP), but a request carrying the session's token only within its own
// origin: the token is shown to no other host, and another host's answer (its 401 above all)
// never stands for the API's.

#include "app/api/api_http_exchange.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace vantrel {

enum class ApiRoute { Direct, System };

// The system's authorities plus the deployment's extra one, read afresh for each client so a
// stack brought up again with a new authority is trusted without a restart. Downloads of
// the deployment's own files trust the same.
QSslConfiguration vantrelTlsConfiguration();

// "direct" or "system", as the logs name the routes.
QString apiRouteName(ApiRoute route);

using HttpHeader = std::pair<QByteArray, QByteArray>;

struct ApiHttpRequest {
    QByteArray method = "GET";  // GET follows redirects; POST does not
    QUrl url;
    QList<HttpHeader> headers;
    std::optional<QByteArray> body;
    std::chrono::milliseconds headTimeout{8000};  // kNoTimeLimit: none
    std::chrono::milliseconds bodyTimeout{5000};
    bool decodeBody = true;  // strict UTF-8; the health probe only drains
    qint64 bodyLimit = kMaximumAnswerBytes;
    // When set, a successful answer's body goes here as it arrives, within the stream's own
    // limit, and the response's body stays empty; other answers' bodies are kept as usual.
    std::optional<HttpBodyStream> stream;
};

struct ApiHttpResponse {
    int statusCode = 0;
    QString body;
};

class ApiHttpClient {
public:
    explicit ApiHttpClient(ApiRoute route, std::chrono::milliseconds connectionTimeout = std::chrono::milliseconds{8000});
    ~ApiHttpClient();
    ApiHttpClient(const ApiHttpClient &) = delete;
    ApiHttpClient &operator=(const ApiHttpClient &) = delete;

    ApiRoute route() const { return _route; }
    bool isDirect() const { return _route == ApiRoute::Direct; }

    // Any HTTP status is an answer; no answer in time, a broken connection, a TLS failure, a
    // body that breaks its framing (shorter than announced, broken chunks), that is larger
    // than its limit or that is not UTF-8, and a refused redirect throw ApiNetworkError.
    QCoro::Task<ApiHttpResponse> send(ApiHttpRequest request);

    // Aborts whatever is in flight and drops every connection of this client.
    void closeForcefully();

private:
    QCoro::Task<std::shared_ptr<HttpExchange>> _exchange(QUrl url, ApiHttpRequest request);

    ApiRoute _route;
    std::chrono::milliseconds _connectionTimeout;
    QSslConfiguration _tls;
    bool _closed = false;
    QList<std::weak_ptr<HttpExchange>> _inFlight;
};

}  // namespace vantrel
