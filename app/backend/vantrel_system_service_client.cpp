/*
 * Talks HTTP to the local privileged service on its loopback address. Every public call goes
 * through _request, which reads the local token, builds the request on a new network manager,
 * guards it with ReplyDeadline through the open, head and body phases plus a size cap, and turns
 * the outcome into a VantrelSystemServiceResponse. Ping, status and health use the short open
 * limit. Connect, disconnect, start-type changes and file removal use task limits long enough to
 * wait behind a running task. Every failure comes back as a response carrying a message, never as
 * an exception.
 */
#include "app/backend/vantrel_system_service_client.h"

#include "platform/host/local_token.h"
#include "platform/windows_path.h"
#include "service/protocol/local_protocol.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>

namespace vantrel::internal {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// Ping, status and health all use this open limit; status takes its head limit from the caller.
constexpr auto kPingOpenTimeout = 700ms;
constexpr auto kPingReplyTimeout = 2000ms;
constexpr auto kTaskOpenTimeout = 2000ms;
// The service gives its task 120 s; the reply may take a little longer than that.
constexpr auto kTaskReplyTimeout = 130000ms;
// Starts once the reply head arrives and covers the whole rest of the body.
constexpr auto kBodyTimeout = 5000ms;
// The service's replies are a few hundred bytes; whatever answers on its port may send more.
constexpr qint64 kMaxReplyBytes = 64 * 1024;

// Returned without any network traffic when a path that needs the token finds none.
const char kTokenMissingMessage[] =
    "Локальный системный компонент Vantrel установлен без защитного токена. Переустанови последнюю версию "
    "Vantrel_Setup.exe один раз с правами администратора.";

// Aborts a reply that overstays the phase it is in: connecting and sending the request
// (open time-out), waiting for the reply head (reply time-out), reading the body; and one
// that announces or brings more than kMaxReplyBytes.
class ReplyDeadline : public QObject {
public:
    // A child of the reply, so it goes when the reply goes.
    ReplyDeadline(QNetworkReply *reply, milliseconds open, milliseconds head) : QObject(reply), _reply(reply), _head(head) {
        // Single-shot: each arm restarts this same timer, so only the current phase's limit is
        // ever pending.
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] {
            // The message recorded is the one from the phase armed last. Overdue is set only when
            // the timer fires while the head is awaited, that is, after the request was sent.
            _expired = _pending;
            _overdue = _awaitingHead;
            if (_reply) _reply->abort();
        });
        // requestSent ends the open phase and switches to the caller's head limit.
        QObject::connect(reply, &QNetworkReply::requestSent, this, [this] {
            _awaitingHead = true;
            arm(_head, u"no reply from the local service within %1 ms"_s.arg(_head.count()));
        });
        // Once the head has arrived, the rest of the body gets kBodyTimeout, and a repeated
        // metaDataChanged restarts that limit.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            _awaitingHead = false;
            arm(kBodyTimeout, u"reply body from the local service not complete within %1 ms"_s.arg(kBodyTimeout.count()));
        });
        // Qt reports total as -1 when the length is unknown. So only a received count or an
        // announced length above 64 KiB trips this: a Content-Length of 70000 aborts as soon as
        // progress is reported.
        QObject::connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            if (received <= kMaxReplyBytes && total <= kMaxReplyBytes) return;
            // The timer is stopped so that a later phase timeout cannot overwrite the size
            // message.
            _timer.stop();
            _expired = u"reply of the local service larger than %1 bytes"_s.arg(kMaxReplyBytes);
            if (_reply) _reply->abort();
        });
        // The first phase starts at construction and covers connecting and sending the request.
        arm(open, u"connection to the local service not established within %1 ms"_s.arg(open.count()));
    }

    const std::optional<QString> &expired() const { return _expired; }
    // The request went out but no reply head came in time: the service is serving another
    // connection (a task runs for up to 120 s).
    bool overdue() const { return _overdue; }

private:
    void arm(milliseconds limit, QString message) {
        _pending = std::move(message);
        _timer.start(limit);
    }

    // A QPointer, so the timeout and size handlers skip the abort once the reply is gone.
    QPointer<QNetworkReply> _reply;
    milliseconds _head;
    QTimer _timer;
    QString _pending;
    std::optional<QString> _expired;
    bool _awaitingHead = false;
    bool _overdue = false;
};

// A response that carries only a message; every other field keeps its default.
VantrelSystemServiceResponse failure(QString message) {
    VantrelSystemServiceResponse response;
    response.message = std::move(message);
    return response;
}

// The token and file-name headers are added only when present, and a POST also declares a JSON
// body.
QNetworkRequest requestFor(const QUrl &url, const std::optional<QString> &token, bool post, const std::optional<QString> &fileName) {
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    if (token) request.setRawHeader("X-Vantrel-Local-Token", token->toUtf8());
    if (fileName) request.setRawHeader("X-Vantrel-File", fileName->toUtf8());
    if (post) request.setRawHeader("content-type", "application/json");
    return request;
}

// Errors of the connection itself, as opposed to those Qt derives from an HTTP status.
bool transportFailed(QNetworkReply::NetworkError error) {
    // Qt numbers its connection and proxy errors below ContentAccessDenied, the first code derived
    // from HTTP. That range plus the two protocol errors counts as a transport failure, so an HTTP
    // 404 or 500 passes and is judged by its status and body instead.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

std::optional<QString> strictUtf8(const QByteArray &bytes) {
    // Decodes the whole body at once and without state. Any invalid sequence sets hasError, so the
    // reply is rejected instead of carrying replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

QCoro::Task<VantrelSystemServiceResponse> VantrelSystemServiceClient::ping() const {
    return _request(u"GET"_s, u"/ping"_s, kPingOpenTimeout, kPingReplyTimeout);
}

QCoro::Task<VantrelSystemServiceResponse> VantrelSystemServiceClient::status(milliseconds replyTimeout) const {
    return _request(u"GET"_s, u"/status"_s, kPingOpenTimeout, replyTimeout);
}

QCoro::Task<VantrelSystemServiceResponse> VantrelSystemServiceClient::connect() const {
    return _request(u"POST"_s, u"/connect"_s, kTaskOpenTimeout, kTaskReplyTimeout);
}

QCoro::Task<VantrelSystemServiceResponse> VantrelSystemServiceClient::disconnect() const {
    return _request(u"POST"_s, u"/disconnect"_s, kTaskOpenTimeout, kTaskReplyTimeout);
}

QCoro::Task<std::optional<TunnelHealth>> VantrelSystemServiceClient::health() const {
    const VantrelSystemServiceResponse reply = co_await _request(u"GET"_s, u"/health"_s, kPingOpenTimeout, kPingReplyTimeout);
    std::optional<TunnelHealth> health = reply.ok ? tunnelHealthFromJson(reply.object) : std::nullopt;
    // A verdict of unknown means the service cannot judge the tunnel, and it is reported like no
    // reply: none.
    if (health && !health->judged()) health.reset();
    co_return health;
}

QCoro::Task<VantrelSystemServiceResponse> VantrelSystemServiceClient::setTunnelStartType(bool automatic) const {
    const QString path = QString::fromLatin1(automatic ? service::kStartAutomaticPath : service::kStartOnDemandPath);
    return _request(u"POST"_s, path, kTaskOpenTimeout, kTaskReplyTimeout);
}

QCoro::Task<VantrelSystemServiceResponse> VantrelSystemServiceClient::removeFile(QString relativeName) const {
    // Queued behind a task the service may be running, like a connect.
    return _request(u"POST"_s, u"/remove-file"_s, kTaskOpenTimeout, kTaskReplyTimeout, relativeName);
}

const QUrl &VantrelSystemServiceClient::_baseUri() {
    // Built once from the listen address and port, then shared by every call.
    static const QUrl base(u"http://%1:%2"_s.arg(QLatin1String(service::kListenAddress)).arg(service::kListenPort));
    return base;
}

std::optional<QString> VantrelSystemServiceClient::_readLocalToken() {
    // The token path is first mapped to the native filesystem. When readLocalToken gives none, so
    // does this.
    const auto token = host::readLocalToken(nativeFilesystemPath(QString::fromLatin1(product::kServiceTokenPath)));
    if (!token) return std::nullopt;
    return QString::fromStdString(*token);
}

bool VantrelSystemServiceClient::_requiresLocalToken(const QString &path) {
    // The comparison is done in lower case, so /Status needs the token too. Paths outside this
    // list, such as /ping, may go without one.
    const QString lower = path.toLower();
    return lower == u"/connect"_s || lower == u"/disconnect"_s || lower == u"/status"_s || lower == u"/health"_s ||
           lower == u"/remove-file"_s || lower == QLatin1String(service::kStartAutomaticPath) ||
           lower == QLatin1String(service::kStartOnDemandPath);
}

std::optional<qint64> VantrelSystemServiceClient::_intFromJson(const std::optional<Json> &value) {
    if (!value) return std::nullopt;
    if (value->is_number_integer()) {
        // An integer above INT64_MAX is refused rather than wrapped.
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return value->get<qint64>();
    }
    // Any other value is read through jsonText, trimmed, and parsed as base 10. Text that does not
    // parse gives none.
    const QString text = jsonText(*value);
    bool parsed = false;
    const qint64 number = text.trimmed().toLongLong(&parsed, 10);
    return parsed ? std::optional<qint64>(number) : std::nullopt;
}

QCoro::Task<VantrelSystemServiceResponse> VantrelSystemServiceClient::_request(QString method, QString path, milliseconds openTimeout,
                                                                               milliseconds replyTimeout, std::optional<QString> fileName) {
    // The token is read on every call, and it is sent whenever present, even for paths that do not
    // require it.
    const std::optional<QString> token = _readLocalToken();
    // A protected path with no token fails before any connection is made.
    if (_requiresLocalToken(path) && !token) co_return failure(QString::fromUtf8(kTokenMissingMessage));

    // One client per call, closed forcibly at the end: cached connections are dropped at
    // once. It is deleted later because the reply may still be emitting its last signal.
    auto *http = new QNetworkAccessManager;
    // Runs on every exit, including the early returns after the await.
    const auto closeClient = qScopeGuard([http] {
        http->clearConnectionCache();
        http->deleteLater();
    });
    // No proxy and manual redirects: the request must reach the loopback listener directly, and a
    // redirect answer is not followed anywhere else.
    http->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const bool post = method == u"POST"_s;
    const QNetworkRequest request = requestFor(_baseUri().resolved(QUrl(path)), token, post, fileName);
    // A POST sends an empty JSON object as its body.
    QNetworkReply *reply = post ? http->post(request, QByteArrayLiteral("{}")) : http->get(request);
    // Parented to the reply, so it is destroyed along with it and needs no delete of its own.
    const auto *deadline = new ReplyDeadline(reply, openTimeout, replyTimeout);
    co_await qCoro(reply).waitForFinished();

    // An abort by the deadline is reported with its own phase message instead of Qt's generic
    // abort error. Overdue is carried through, so callers can tell when the service is busy.
    if (deadline->expired()) {
        VantrelSystemServiceResponse late = failure(*deadline->expired());
        late.overdue = deadline->overdue();
        co_return late;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing status attribute means no HTTP reply came at all. Transport errors also return
    // Qt's error text, with httpStatus left at 0.
    if (!status.isValid() || transportFailed(reply->error())) co_return failure(reply->errorString());
    const auto body = strictUtf8(reply->readAll());
    if (!body) co_return failure(u"malformed UTF-8 in the reply of the local service"_s);

    // A body that is not JSON becomes an empty object, so the reply still keeps its HTTP status,
    // but ok comes out false.
    const Json object = parseJson(*body).value_or(Json::object());
    VantrelSystemServiceResponse response;
    response.httpStatus = status.toInt();
    // Both conditions must hold: HTTP 200 without an ok that jsonIsTrue accepts gives false, and
    // so does HTTP 500 whatever the body says.
    response.ok = response.httpStatus >= 200 && response.httpStatus <= 299 && jsonIsTrue(object, "ok");
    response.exitCode = _intFromJson(jsonMember(object, "exitCode"));
    response.message = jsonTextOf(object, "message");
    // A top-level array or other JSON that is not an object is replaced by an empty object, so
    // callers such as health always receive an object.
    response.object = object.is_object() ? object : Json::object();
    response.tunnelState = jsonTextOf(object, "tunnelState");
    co_return response;
}

}  // namespace vantrel::internal
