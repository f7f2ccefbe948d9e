#include "app/api/api_http_client.h"

#include "app/api/api_errors.h"
#include "app/api/api_settings.h"
#include "app/foundation/async_event.h"
#include "platform/windows_path.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QStringDecoder>

#include <array>

namespace vantrel {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

namespace {

using Kind = ApiNetworkError::Kind;

// The platform's proxy choice, asked afresh for every connection.
class SystemProxyFactory final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override { return systemProxyForQuery(query); }
};

struct ErrorRow {
    QNetworkReply::NetworkError code;
    Kind kind;
    const char *text;
};

// Our own words for each failure: the sign-in screen recognises the conditions by them.
constexpr std::array kErrorRows{
    ErrorRow{QNetworkReply::ConnectionRefusedError, Kind::Socket, "Connection refused"},
    ErrorRow{QNetworkReply::RemoteHostClosedError, Kind::Socket, "Connection reset by peer"},
    ErrorRow{QNetworkReply::HostNotFoundError, Kind::Socket, "Failed host lookup"},
    ErrorRow{QNetworkReply::TimeoutError, Kind::Timeout, "Connection timed out"},
    ErrorRow{QNetworkReply::TemporaryNetworkFailureError, Kind::Socket, "Network is unreachable"},
    ErrorRow{QNetworkReply::NetworkSessionFailedError, Kind::Socket, "Network is unreachable"},
    ErrorRow{QNetworkReply::ProxyConnectionRefusedError, Kind::Socket, "Connection refused by the proxy"},
    ErrorRow{QNetworkReply::ProxyConnectionClosedError, Kind::Socket, "Connection reset by the proxy"},
    ErrorRow{QNetworkReply::ProxyNotFoundError, Kind::Socket, "Failed host lookup of the proxy"},
    ErrorRow{QNetworkReply::ProxyTimeoutError, Kind::Timeout, "Connection to the proxy timed out"},
    ErrorRow{QNetworkReply::SslHandshakeFailedError, Kind::Tls, "TLS handshake failed"},
    ErrorRow{QNetworkReply::TooManyRedirectsError, Kind::Protocol, "Redirect failed: too many redirects"},
    ErrorRow{QNetworkReply::InsecureRedirectError, Kind::Protocol, "Redirect failed: insecure redirect"},
    ErrorRow{QNetworkReply::ProtocolUnknownError, Kind::Protocol, "HTTP protocol error"},
    ErrorRow{QNetworkReply::ProtocolInvalidOperationError, Kind::Protocol, "HTTP protocol error"},
    ErrorRow{QNetworkReply::ProtocolFailure, Kind::Protocol, "HTTP protocol error"},
};

QString withUri(const QString &text, const QUrl &url) {
    return text + u", uri = "_s + url.toString();
}

ApiNetworkError networkError(QNetworkReply *reply, const QUrl &url) {
    const QString detail = reply->errorString();
    for (const ErrorRow &row : kErrorRows) {
        if (row.code != reply->error()) continue;
        const QString text = QString::fromLatin1(row.text);
        const bool same = detail.compare(text, Qt::CaseInsensitive) == 0 || detail.isEmpty();
        return ApiNetworkError(row.kind, withUri(same ? text : text + u": "_s + detail, url));
    }
    // Other socket failures come through as unknown network errors with the system's words.
    if (detail.contains(u"unreachable"_s, Qt::CaseInsensitive)) {
        return ApiNetworkError(Kind::Socket, withUri(u"Network is unreachable: "_s + detail, url));
    }
    return ApiNetworkError(Kind::Socket, withUri(u"Network error: "_s + detail, url));
}

// With a status line received, Qt's content, protocol and server errors only restate the
// status (400 comes as a protocol error); failures of the connection or the proxy do not.
bool isAnswerWithStatus(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
}

bool isFollowedRedirect(QNetworkReply *reply, const QByteArray &method, int status) {
    return method == "GET" && status >= 300 && status < 400 && reply->hasRawHeader("location");
}

bool headArrived(QNetworkReply *reply, const QByteArray &method) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && !isFollowedRedirect(reply, method, status.toInt());
}

// Waits until `ready` holds, waking up on every sign of progress of the reply.
QCoro::Task<bool> waitForReply(QPointer<QNetworkReply> reply, std::function<bool()> ready, milliseconds timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (reply && !reply->isFinished() && !ready()) {
        const milliseconds left = timeout - milliseconds(elapsed.elapsed());
        if (left.count() <= 0) co_return false;
        const auto progress = AsyncEvent::create();
        QObject::connect(reply, &QNetworkReply::requestSent, progress.get(), &AsyncEvent::set);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, progress.get(), &AsyncEvent::set);
        QObject::connect(reply, &QNetworkReply::finished, progress.get(), &AsyncEvent::set);
        QObject::connect(reply, &QNetworkReply::redirected, progress.get(), &AsyncEvent::set);
        co_await progress->wait(left);
    }
    co_return true;
}

// The system's authorities plus the deployment's extra one, read afresh for each client so a
// stack brought up again with a new authority is trusted without a restart.
QSslConfiguration tlsConfiguration() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QString extra = ApiDeploymentSettings::current().extraCaFile;
    if (!extra.isEmpty()) tls.addCaCertificates(QSslCertificate::fromPath(nativePath(extra), QSsl::Pem));
    return tls;
}

QNetworkRequest networkRequestFor(const ApiHttpRequest &request, const QSslConfiguration &tls) {
    QNetworkRequest networkRequest(request.url);
    networkRequest.setSslConfiguration(tls);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.method == "GET"
                                                                              ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                              : QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setMaximumRedirectsAllowed(5);
    for (const auto &[name, value] : request.headers) networkRequest.setRawHeader(name, value);
    return networkRequest;
}

QString decodeBody(const QByteArray &bytes, const QUrl &url) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw ApiNetworkError(Kind::Malformed, withUri(u"Malformed UTF-8 in the response body"_s, url));
    return text;
}

ApiNetworkError timedOut(const QString &what, milliseconds limit, const QUrl &url) {
    return ApiNetworkError(Kind::Timeout, withUri(u"%1 timed out after %2 ms"_s.arg(what).arg(limit.count()), url));
}

}  // namespace

QString apiRouteName(ApiRoute route) {
    return route == ApiRoute::Direct ? u"direct"_s : u"system"_s;
}

ApiHttpClient::ApiHttpClient(ApiRoute route, milliseconds connectionTimeout)
    : _route(route), _connectionTimeout(connectionTimeout), _manager(new QNetworkAccessManager), _tls(tlsConfiguration()) {
    if (route == ApiRoute::Direct) {
        _manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        _manager->setProxyFactory(new SystemProxyFactory);
    }
}

ApiHttpClient::~ApiHttpClient() {
    closeForcefully();
}

void ApiHttpClient::closeForcefully() {
    if (!_manager) return;
    for (QNetworkReply *reply : _manager->findChildren<QNetworkReply *>()) {
        if (!reply->isFinished()) reply->abort();
    }
    _manager->clearConnectionCache();
    // Deleted later: the caller may still be inside a signal of one of its replies.
    _manager->deleteLater();
    _manager = nullptr;
}

QCoro::Task<ApiHttpResponse> ApiHttpClient::send(ApiHttpRequest request) {
    if (!_manager) throw ApiNetworkError(Kind::Socket, withUri(u"Connection reset: the client is closed"_s, request.url));
    const QNetworkRequest networkRequest = networkRequestFor(request, _tls);
    QPointer<QNetworkReply> reply = request.body ? _manager->sendCustomRequest(networkRequest, request.method, *request.body)
                                                 : _manager->sendCustomRequest(networkRequest, request.method);
    auto sent = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [sent] { *sent = true; });

    // Conditions are named before they are awaited: GCC 12 miscompiles a co_await that
    // makes up an if condition on its own.
    const QByteArray method = request.method;
    const std::function<bool()> head = [reply, method] { return headArrived(reply, method); };
    const std::function<bool()> connected = [sent, head] { return *sent || head(); };
    const bool connectedInTime = co_await waitForReply(reply, connected, _connectionTimeout);
    if (!connectedInTime) {
        if (reply) reply->abort();
        throw timedOut(u"Connection"_s, _connectionTimeout, request.url);
    }
    const bool headInTime = co_await waitForReply(reply, head, request.headTimeout);
    if (!headInTime) {
        if (reply) reply->abort();
        throw timedOut(u"Waiting for the response head"_s, request.headTimeout, request.url);
    }
    if (!reply) throw ApiNetworkError(Kind::Socket, withUri(u"Connection reset: the client was closed"_s, request.url));
    bool bodyInTime = reply->isFinished();
    if (!bodyInTime) bodyInTime = co_await qCoro(reply.data()).waitForFinished(request.bodyTimeout);
    if (!bodyInTime) {
        if (reply) reply->abort();
        throw timedOut(u"Reading the response body"_s, request.bodyTimeout, request.url);
    }
    if (!reply) throw ApiNetworkError(Kind::Socket, withUri(u"Connection reset: the client was closed"_s, request.url));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !isAnswerWithStatus(reply->error())) throw networkError(reply, request.url);
    ApiHttpResponse response;
    response.statusCode = status.toInt();
    const QByteArray bytes = reply->readAll();
    if (request.decodeBody) response.body = decodeBody(bytes, request.url);
    reply->deleteLater();
    co_return response;
}

}  // namespace vantrel
