/*
 * Sends one HTTP/1.1 request over connections run by HttpExchange, writing the request bytes by
 * hand and choosing a direct or system-proxy route. send loops over hops: each hop runs _exchange,
 * which waits for the send, the head and the body under separate limits. failureOf turns a stopped
 * exchange into an ApiNetworkError with fixed wording, and redirectTarget decides whether to go
 * on. The client tracks its exchanges weakly, so closeForcefully, which the destructor also runs,
 * can abort any still running and make later sends throw.
 */
#include "app/api/api_http_client.h"

#include "app/api/api_errors.h"
#include "app/api/api_http_exchange.h"
#include "app/api/api_settings.h"
#include "platform/windows_path.h"

#include <QNetworkProxyFactory>
#include <QSslCertificate>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace vantrel {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

namespace {

using Kind = ApiNetworkError::Kind;
using SocketError = QAbstractSocket::SocketError;

// Up to five redirects are followed; a redirect answer to the sixth request throws.
constexpr int kMaximumRedirects = 5;

struct ErrorRow {
    SocketError code;
    Kind kind;
    const char *text;
};

// Our own words for each failure: the sign-in screen recognises the conditions by them.
constexpr std::array kErrorRows{
    ErrorRow{SocketError::ConnectionRefusedError, Kind::Socket, "Connection refused"},
    ErrorRow{SocketError::RemoteHostClosedError, Kind::Socket, "Connection reset by peer"},
    ErrorRow{SocketError::UnknownSocketError, Kind::Socket, "Connection reset by peer"},
    ErrorRow{SocketError::HostNotFoundError, Kind::Socket, "Failed host lookup"},
    ErrorRow{SocketError::SocketTimeoutError, Kind::Timeout, "Connection timed out"},
    ErrorRow{SocketError::ProxyConnectionRefusedError, Kind::Socket, "Connection refused by the proxy"},
    ErrorRow{SocketError::ProxyConnectionClosedError, Kind::Socket, "Connection reset by the proxy"},
    ErrorRow{SocketError::ProxyNotFoundError, Kind::Socket, "Failed host lookup of the proxy"},
    ErrorRow{SocketError::ProxyConnectionTimeoutError, Kind::Timeout, "Connection to the proxy timed out"},
    ErrorRow{SocketError::ProxyProtocolError, Kind::Protocol, "HTTP protocol error of the proxy"},
    ErrorRow{SocketError::SslHandshakeFailedError, Kind::Tls, "TLS handshake failed"},
    ErrorRow{SocketError::SslInternalError, Kind::Tls, "TLS failed"},
    ErrorRow{SocketError::SslInvalidUserDataError, Kind::Tls, "TLS failed"},
};

QString withUri(const QString &text, const QUrl &url) {
    return text + u", uri = "_s + url.toString();
}

ApiNetworkError connectionError(const HttpExchange &exchange, const QUrl &url) {
    const QString detail = exchange.socketErrorText();
    for (const ErrorRow &row : kErrorRows) {
        // The first matching row wins; RemoteHostClosed and UnknownSocketError both read as a
        // reset.
        if (row.code != exchange.socketError()) continue;
        const QString text = QString::fromLatin1(row.text);
        // The row's text stands alone when the system says the same or nothing; otherwise the
        // system's words follow after a colon, as in "Connection refused: <system text>, uri = …".
        const bool same = detail.compare(text, Qt::CaseInsensitive) == 0 || detail.isEmpty();
        return ApiNetworkError(row.kind, withUri(same ? text : text + u": "_s + detail, url));
    }
    // Other socket failures come with the system's words.
    if (detail.contains(u"unreachable"_s, Qt::CaseInsensitive)) {
        return ApiNetworkError(Kind::Socket, withUri(u"Network is unreachable: "_s + detail, url));
    }
    // A timed-out system message keeps its own words, without a prefix, yet counts as Timeout.
    if (detail.contains(u"timed out"_s, Qt::CaseInsensitive)) return ApiNetworkError(Kind::Timeout, withUri(detail, url));
    return ApiNetworkError(Kind::Socket, withUri(u"Network error: "_s + detail, url));
}

ApiNetworkError timedOut(const QString &what, milliseconds limit, const QUrl &url) {
    return ApiNetworkError(Kind::Timeout, withUri(u"%1 timed out after %2 ms"_s.arg(what).arg(limit.count()), url));
}

ApiNetworkError closedClient(const QUrl &url) {
    return ApiNetworkError(Kind::Socket, withUri(u"Connection reset: the client was closed"_s, url));
}

// Why an exchange has no complete response; none when it has one.
std::optional<ApiNetworkError> failureOf(const HttpExchange &exchange, const ApiHttpRequest &request, milliseconds connectTimeout) {
    const HttpResponseReader &reader = exchange.reader();
    // Stops set by a timer or by close win over whatever the reader had parsed; ConnectionFailed
    // and None fall through to the reader's state.
    switch (exchange.stop()) {
    case HttpExchange::Stop::ConnectTimeout:
        return timedOut(u"Connection"_s, connectTimeout, request.url);
    case HttpExchange::Stop::HeadTimeout:
        return timedOut(u"Waiting for the response head"_s, request.headTimeout, request.url);
    case HttpExchange::Stop::BodyTimeout:
        return timedOut(u"Reading the response body"_s, request.bodyTimeout, request.url);
    case HttpExchange::Stop::Closed:
        return closedClient(request.url);
    case HttpExchange::Stop::ConnectionFailed:
    case HttpExchange::Stop::None:
        break;
    }
    // A complete response counts as success even when the exchange also reports a connection
    // failure.
    if (reader.state() == HttpResponseReader::State::Complete) return std::nullopt;
    if (reader.tooLarge()) return ApiNetworkError(Kind::TooLarge, withUri(reader.error(), request.url));
    // Not a byte of an answer: the connection itself failed.
    if (!reader.hasStarted()) return connectionError(exchange, request.url);
    // Bytes arrived, but the response could not be parsed to completion.
    return ApiNetworkError(Kind::Protocol, withUri(reader.error(), request.url));
}

// The platform's proxy choice for the `system` route, asked afresh for every connection.
QNetworkProxy proxyFor(ApiRoute route, const QUrl &url) {
    if (route == ApiRoute::Direct) return QNetworkProxy(QNetworkProxy::NoProxy);
    // Only the first proxy the system offers is used; an empty list means no proxy.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    QNetworkProxy proxy = proxies.value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    // DefaultProxy would defer to the application-wide proxy, so it becomes a direct connection; a
    // caching proxy is treated as a plain HTTP proxy.
    if (proxy.type() == QNetworkProxy::DefaultProxy) proxy.setType(QNetworkProxy::NoProxy);
    if (proxy.type() == QNetworkProxy::HttpCachingProxy) proxy.setType(QNetworkProxy::HttpProxy);
    return proxy;
}

// Plain HTTP goes to an HTTP proxy as a request for the absolute URI; HTTPS is tunnelled.
bool asksTheProxy(const QNetworkProxy &proxy, const QUrl &url) {
    // HTTPS through an HTTP proxy, and any other proxy type, stay on the plan's proxy for the
    // socket layer to handle.
    return proxy.type() == QNetworkProxy::HttpProxy && url.scheme() == u"http"_s;
}

// A line break in a header (a token from elsewhere) would add header fields of its own.
void refuseLineBreaks(const ApiHttpRequest &request) {
    for (const auto &[name, value] : request.headers) {
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n')) {
            throw ApiNetworkError(Kind::Malformed,
                                  withUri(u"A request header holds a line break: "_s + QString::fromLatin1(name), request.url));
        }
    }
}

QByteArray requestBytes(const ApiHttpRequest &request, const QUrl &url, const QNetworkProxy &proxy) {
    refuseLineBreaks(request);
    const bool viaProxy = asksTheProxy(proxy, url);
    // Through the proxy, the request line carries the absolute URI without fragment or user info,
    // with the query already included; directly, it carries only the path, and the query is
    // appended below.
    QByteArray target = viaProxy ? url.toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo) : url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty()) target = "/";
    if (!viaProxy && url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray bytes =
        request.method + ' ' + target + " HTTP/1.1\r\nHost: " + url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toUtf8() + "\r\n";
    for (const auto &[name, value] : request.headers) bytes += name + ": " + value + "\r\n";
    // Proxy credentials go into the request only when it is sent to the proxy itself; for tunnels
    // they stay on the proxy object.
    if (viaProxy && !proxy.user().isEmpty()) {
        bytes += "Proxy-Authorization: Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64() + "\r\n";
    }
    // Content-Length is written for any body and for every non-GET, as 0 when there is none; a
    // bodiless POST sends "Content-Length: 0".
    if (request.body || request.method != "GET")
        bytes += "Content-Length: " + QByteArray::number(request.body.value_or(QByteArray()).size()) + "\r\n";
    // The server is asked to close the connection after the response, so each request uses a
    // connection of its own.
    bytes += "Connection: close\r\n\r\n";
    return bytes + request.body.value_or(QByteArray());
}

HttpExchangePlan planFor(const ApiHttpRequest &request, const QUrl &url, ApiRoute route) {
    const QNetworkProxy proxy = proxyFor(route, url);
    HttpExchangePlan plan{url, requestBytes(request, url, proxy), proxy, {}, 0, request.bodyLimit, request.stream};
    // For plain HTTP through a proxy, the socket connects straight to the proxy's host and port
    // without a socket-level proxy, since the request bytes already address it.
    if (asksTheProxy(proxy, url)) {
        plan.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        plan.connectHost = proxy.hostName();
        plan.connectPort = proxy.port();
    }
    return plan;
}

bool carriesCredentials(const ApiHttpRequest &request) {
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [](const HttpHeader &header) { return header.first.compare("authorization", Qt::CaseInsensitive) == 0; });
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
    const auto port = [](const QUrl &url) { return url.port(url.scheme() == u"https"_s ? 443 : 80); };
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

// GET follows redirects, never from HTTPS down to plain HTTP, and with the session's token
// never to another origin; POST takes them as answers.
std::optional<QUrl> redirectTarget(const ApiHttpRequest &request, const QUrl &from, const HttpResponseReader &reader) {
    static constexpr std::array kRedirects{301, 302, 303, 307, 308};
    const QByteArray location = reader.header("location");
    // Only a GET with a Location header and one of the five redirect codes is followed; everything
    // else is returned as the response.
    if (request.method != "GET" || location.isEmpty() ||
        std::find(kRedirects.begin(), kRedirects.end(), reader.statusCode()) == kRedirects.end()) {
        return std::nullopt;
    }
    // A relative Location resolves against the current hop's URL, not the original request URL.
    const QUrl to = from.resolved(QUrl::fromEncoded(location));
    if (to.scheme() != u"https"_s && to.scheme() != u"http"_s) {
        throw ApiNetworkError(Kind::Protocol, withUri(u"Redirect failed: unsupported scheme"_s, request.url));
    }
    if (from.scheme() == u"https"_s && to.scheme() == u"http"_s) {
        throw ApiNetworkError(Kind::Protocol, withUri(u"Redirect failed: insecure redirect"_s, request.url));
    }
    // Dropping the token instead would hand the request to a host whose 401 reads as an
    // expired session and whose answers would stand for the API's.
    if (carriesCredentials(request) && !sameOrigin(request.url, to)) {
        throw ApiNetworkError(Kind::Protocol, withUri(u"Redirect failed: the session's token stays with its own host"_s, request.url));
    }
    return to;
}

QString decodeBody(const QByteArray &bytes, const QUrl &url) {
    // Any invalid UTF-8 makes the whole body fail rather than being replaced.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw ApiNetworkError(Kind::Malformed, withUri(u"Malformed UTF-8 in the response body"_s, url));
    return text;
}

}  // namespace

QSslConfiguration vantrelTlsConfiguration() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QString extra = ApiDeploymentSettings::current().extraCaFile;
    // The extra CA file adds to the default roots instead of replacing them; a file that yields no
    // certificates adds nothing.
    if (!extra.isEmpty()) tls.addCaCertificates(QSslCertificate::fromPath(nativePath(extra), QSsl::Pem));
    return tls;
}

QString apiRouteName(ApiRoute route) {
    return route == ApiRoute::Direct ? u"direct"_s : u"system"_s;
}

ApiHttpClient::ApiHttpClient(ApiRoute route, milliseconds connectionTimeout)
    : _route(route), _connectionTimeout(connectionTimeout), _tls(vantrelTlsConfiguration()) {}

ApiHttpClient::~ApiHttpClient() {
    // Destruction aborts exchanges still running, so none outlives its client.
    closeForcefully();
}

void ApiHttpClient::closeForcefully() {
    // Setting _closed makes a send loop throw before its next hop.
    _closed = true;
    for (const std::weak_ptr<HttpExchange> &flight : _inFlight) {
        if (const auto exchange = flight.lock()) exchange->abort();
    }
    _inFlight.clear();
}

// One connection: connect and send, then the head, then the body, each within its limit.
QCoro::Task<std::shared_ptr<HttpExchange>> ApiHttpClient::_exchange(QUrl url, ApiHttpRequest request) {
    const std::shared_ptr<HttpExchange> exchange = HttpExchange::start(planFor(request, url, _route), _tls);
    // Expired entries are pruned on each new exchange, so the list grows only with exchanges that
    // are still alive.
    _inFlight.removeIf([](const std::weak_ptr<HttpExchange> &flight) { return flight.expired(); });
    _inFlight.append(exchange);
    // Each later wait runs only if the previous phase ended without a stop; the stop reason stays
    // on the exchange for failureOf.
    co_await exchange->waitUntilSent(_connectionTimeout);
    if (exchange->stop() == HttpExchange::Stop::None) co_await exchange->waitForHead(request.headTimeout);
    if (exchange->stop() == HttpExchange::Stop::None) co_await exchange->waitForBody(request.bodyTimeout);
    // Aborting after the body releases the connection at once, whatever state it ended in.
    exchange->abort();
    co_return exchange;
}

QCoro::Task<ApiHttpResponse> ApiHttpClient::send(ApiHttpRequest request) {
    QUrl url = request.url;
    for (int redirects = 0;; ++redirects) {
        // Checked on every hop, so a close during a redirect chain ends it with a reset error.
        if (_closed) throw closedClient(request.url);
        const std::shared_ptr<HttpExchange> exchange = co_await _exchange(url, request);
        if (const std::optional<ApiNetworkError> failure = failureOf(*exchange, request, _connectionTimeout)) throw *failure;
        const HttpResponseReader &reader = exchange->reader();
        const std::optional<QUrl> next = redirectTarget(request, url, reader);
        if (!next) {
            ApiHttpResponse response;
            response.statusCode = reader.statusCode();
            // The body is decoded only for the final response, and decoding errors name the
            // original request URL, not the redirect target.
            if (request.decodeBody) response.body = decodeBody(reader.body(), request.url);
            co_return response;
        }
        if (redirects == kMaximumRedirects)
            throw ApiNetworkError(Kind::Protocol, withUri(u"Redirect failed: too many redirects"_s, request.url));
        // The next hop reuses the same request, headers and body included.
        url = *next;
    }
}

}  // namespace vantrel
