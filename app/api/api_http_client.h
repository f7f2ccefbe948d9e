#pragma once
// The HTTP client of one attempt. Each attempt gets a fresh one and closes it forcefully
// afterwards, so no connection is reused across attempts. Two routes differ only in proxy
// selection: `direct` never uses a proxy, `system` takes the platform's proxy settings
// (the environment's proxy variables on Linux, the system settings on Windows). HTTP/1.1 is
// spoken here, over Qt's sockets, so that a body is accepted only as its framing announces.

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

class HttpExchange;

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
    std::chrono::milliseconds headTimeout{8000};
    std::chrono::milliseconds bodyTimeout{5000};
    bool decodeBody = true;  // strict UTF-8; the health probe only drains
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
    // body that breaks its framing (shorter than announced, broken chunks) or that is not
    // UTF-8 throw ApiNetworkError.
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
