// The sign-in posts: their own attempt with the sign-in messages, the authentication log
// lines, a TCP preflight beside them, and the session built from the answer.

#include "app/api/api_errors.h"
#include "app/api/api_http_client.h"
#include "app/api/api_requests.h"
#include "app/api/auth_messages.h"
#include "app/api/session.h"
#include "app/foundation/operation.h"
#include "platform/product_constants.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// The attempt lambda copies this shape on each attempt, so successBase is shared through a pointer
// to let the succeeding attempt report its base back to sessionAnswer.
struct SessionAttemptShape {
    QString path;
    QByteArray body;
    std::shared_ptr<std::optional<QString>> successBase;
};

QCoro::Task<QString> runSessionAttempt(ApiHttpClient &client, QString base, SessionAttemptShape shape) {
    // Only content-type and the body are sent: no product headers and no Authorization.
    ApiHttpRequest request;
    request.method = "POST";
    request.url = CorlixApi::Transport::_uFor(base, shape.path);
    request.headers.append(HttpHeader("content-type", kJsonContentType));
    request.body = shape.body;
    const ApiHttpResponse response = co_await client.send(request);
    // Logged before the status check, so every attempt's status and route reach the authentication
    // log.
    co_await CorlixApi::Transport::_authLog(u"HTTP "_s + shape.path + u" status="_s + QString::number(response.statusCode) + u" route="_s +
                                            apiRouteName(client.route()) + u" base="_s + base);
    if (response.statusCode >= 200 && response.statusCode <= 299) {
        *shape.successBase = CorlixApi::Transport::_normalizeApiBaseUrl(base);
        co_return response.body;
    }
    // _friendlyAuthError supplies the message when it recognizes the answer. Otherwise the message
    // is "Ошибка сервера (" + status + "): " + body.
    const QString message = _friendlyAuthError(response.body, shape.path, response.statusCode)
                                .value_or(u"Ошибка сервера ("_s + QString::number(response.statusCode) + u"): "_s + response.body);
    throw VantrelHttpStatusException(response.statusCode, request.url, message);
}

// Started without waiting; its line lands in the log whenever it is ready.
QCoro::Task<> logTcpPreflight(QString path) {
    // Runs detached, so its line can land before or after the attempts' lines.
    const QString line = co_await CorlixApi::Transport::_tcpPreflight(path);
    co_await CorlixApi::Transport::_authLog(line);
}

Session sessionFrom(const Json &answer, const QString &token, const QString &typedEmail, const std::optional<QString> &base) {
    Session session;
    session.accessToken = token;
    // The answer's email wins over the typed one. The base falls back to the primary when no
    // attempt recorded one.
    session.email = jsonTextOf(answer, "email").value_or(typedEmail);
    session.apiBaseUrl = base.value_or(CorlixApi::Transport::_primaryBaseUrl());
    return session;
}

// The session of a successful post; throws what the transport or the decoding throws.
QCoro::Task<ApiResult<Session>> sessionAnswer(SessionAttemptShape shape, QString typedEmail, std::optional<QString> preferredBaseUrl) {
    const HttpAttempt attempt = [shape](ApiHttpClient &client, bool, QString base) { return runSessionAttempt(client, base, shape); };
    // A body that is valid JSON but not an object throws "Malformed session answer: not a JSON
    // object".
    const Json answer = decodeJsonObjectAnswer(co_await CorlixApi::Transport::_withHttpRetry(attempt, preferredBaseUrl), "session");
    const QString accessToken = jsonTextOf(answer, "accessToken").value_or(QString());
    // A missing or empty accessToken fails without remembering any session.
    if (accessToken.isEmpty()) co_return ApiResult<Session>::failure(u"Сервер не вернул accessToken."_s);
    const Session session = sessionFrom(answer, accessToken, typedEmail, *shape.successBase);
    // The session is remembered first, and only then is the challenge base cleared.
    CorlixApi::rememberSession(session);
    CorlixApi::Transport::_setChallengeApiBaseUrl(std::nullopt);
    co_return ApiResult<Session>::success(session);
}

Json credentials(const QString &email, const QString &password) {
    Json body = Json::object();
    body["email"] = utf8(email);
    body["password"] = utf8(password);
    return body;
}

Json challengeVerification(const VerifyAuthChallengeRequest &request) {
    Json body = Json::object();
    body["method"] = utf8(request.method);
    body["code"] = utf8(request.code);
    // Optional fields are sent only when given, so a challenge without an email has none in the
    // body.
    if (request.phone) body["phone"] = utf8(*request.phone);
    if (request.email) body["email"] = utf8(*request.email);
    if (request.deviceUid) body["deviceUid"] = utf8(*request.deviceUid);
    body["deviceName"] = utf8(request.deviceName);
    body["platform"] = product::kPlatform;
    body["appVersion"] = product::kAppVersion;
    return body;
}

}  // namespace

QCoro::Task<ApiResult<Session>> CorlixApi::Transport::_postSession(QString path, Json body, std::optional<QString> preferredBaseUrl) {
    // Empty when the body has no "email", for example a phone challenge, so the log line then
    // shows an empty email.
    const QString typedEmail = jsonTextOf(body, "email").value_or(QString());
    co_await _authLog(u"POST "_s + path + u" email="_s + typedEmail);
    // Not awaited: the preflight runs beside the sign-in and cannot delay or fail it.
    startDetached(u"tcp preflight"_s, logTcpPreflight(path));

    SessionAttemptShape shape;
    shape.path = path;
    shape.body = QByteArray::fromStdString(body.dump());
    shape.successBase = std::make_shared<std::optional<QString>>();
    const Caught<ApiResult<Session>> answer = co_await catching(sessionAnswer(shape, typedEmail, preferredBaseUrl));
    if (answer) co_return *answer.value;
    const QString text = errorText(answer.error);
    co_await _authLog(u"HTTP "_s + path + u" exception="_s + text);
    // Every exception becomes a failure whose text authUserMessage derives, with "Ошибка
    // авторизации." as the fallback.
    co_return ApiResult<Session>::failure(authUserMessage(text, u"Ошибка авторизации."_s));
}

QCoro::Task<ApiResult<Session>> CorlixApi::login(QString email, QString password) const {
    // Login and registration pass no preferred base, so the retry loop may try every base.
    co_return co_await Transport::_postSession(u"/api/v1/auth/login"_s, credentials(email, password), std::nullopt);
}

QCoro::Task<ApiResult<Session>> CorlixApi::registerAccount(QString email, QString password) const {
    co_return co_await Transport::_postSession(u"/api/v1/auth/register"_s, credentials(email, password), std::nullopt);
}

QCoro::Task<ApiResult<Session>> CorlixApi::verifyAuthChallenge(VerifyAuthChallengeRequest request) const {
    // The challenge is verified against the base that issued it. Because that base is preferred, a
    // non-retriable answer from it is final.
    co_return co_await Transport::_postSession(u"/api/v1/auth/challenge/verify"_s, challengeVerification(request),
                                               Transport::_challengeApiBaseUrl());
}

}  // namespace vantrel
