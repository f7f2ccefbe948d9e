// The common JSON request with the product's headers, and the dedicated attempt.

#include "app/api/api_errors.h"
#include "app/api/api_http_client.h"
#include "app/api/api_requests.h"
#include "app/foundation/operation.h"
#include "platform/product_constants.h"

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The last word names the client's UI runtime.
QByteArray userAgent() {
    return "Vantrel/" + QByteArray(product::kAppVersion) + " (windows; qt)";
}

QList<HttpHeader> productHeaders(const std::optional<QString> &bearerToken) {
    QList<HttpHeader> headers;
    // Header order: user-agent, platform, version, release channel, then Authorization when a
    // token is present.
    headers.append(HttpHeader("user-agent", userAgent()));
    headers.append(HttpHeader("X-Vantrel-Platform", product::kPlatform));
    headers.append(HttpHeader("X-Vantrel-Version", product::kAppVersion));
    headers.append(HttpHeader("X-Vantrel-Release-Channel", vantrelUpdateChannel().toUtf8()));
    // The token goes out as given; only a blank one is left out.
    if (bearerToken && !bearerToken->trimmed().isEmpty()) headers.append(HttpHeader("Authorization", "Bearer " + bearerToken->toUtf8()));
    return headers;
}

// Each attempt's lambda captures a copy of this shape, so every base and route rebuilds its
// request from the same data. The payload is already serialized.
struct JsonAttemptShape {
    QString method;
    QString path;
    std::optional<QString> bearerToken;
    std::optional<QByteArray> payload;
    std::function<void(const QString &)> onSuccessBaseUrl;
};

ApiHttpRequest jsonHttpRequest(const JsonAttemptShape &shape, const QString &base) {
    ApiHttpRequest request;
    // Any method other than "GET" is sent as POST, so "PUT" becomes POST. Only GET follows
    // redirects.
    request.method = shape.method == u"GET"_s ? QByteArray("GET") : QByteArray("POST");
    request.url = CorlixApi::Transport::_uFor(base, shape.path);
    request.headers = productHeaders(shape.bearerToken);
    // content-type is sent only with a payload.
    if (shape.payload) {
        request.headers.append(HttpHeader("content-type", kJsonContentType));
        request.body = shape.payload;
    }
    return request;
}

QString serverErrorMessage(const QString &prefix, int status, const QString &body) {
    // For example, prefix "Ошибка сервера (", status 503 and body "busy" give "Ошибка сервера
    // (503): busy".
    return prefix + QString::number(status) + u"): "_s + body;
}

QCoro::Task<QString> runJsonAttempt(ApiHttpClient &client, QString base, JsonAttemptShape shape) {
    const ApiHttpRequest request = jsonHttpRequest(shape, base);
    const ApiHttpResponse response = co_await client.send(request);
    // The log line is written before the status check, so failed answers are logged too.
    co_await CorlixApi::Transport::_authLog(u"API "_s + shape.method + u' ' + shape.path + u" status="_s +
                                            QString::number(response.statusCode) + u" route="_s + apiRouteName(client.route()) +
                                            u" base="_s + base);
    // Every status outside 200..299 throws, including an unfollowed 3xx. The retry loop treats 408
    // and 500 or above as retriable and moves on to the next base for the rest.
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw VantrelHttpStatusException(response.statusCode, request.url,
                                         serverErrorMessage(u"Ошибка сервера ("_s, response.statusCode, response.body));
    }
    // Called only after a 2xx, with the base that actually answered.
    if (shape.onSuccessBaseUrl) shape.onSuccessBaseUrl(base);
    co_return response.body;
}

// Unlike the JSON request, this sends no product headers, and it adds Authorization even when the
// token is empty.
ApiHttpRequest dedicatedHttpRequest(const DedicatedRequest &shape, const QString &base) {
    ApiHttpRequest request;
    request.method = shape.method;
    request.url = CorlixApi::Transport::_uFor(base, shape.path);
    request.headTimeout = shape.headTimeout;
    request.bodyTimeout = shape.bodyTimeout;
    if (shape.body) {
        request.headers.append(HttpHeader("content-type", kJsonContentType));
        // The body is serialized again for each attempt.
        request.body = QByteArray::fromStdString(shape.body->dump());
    }
    request.headers.append(HttpHeader("Authorization", "Bearer " + shape.accessToken.toUtf8()));
    return request;
}

// The answer of a JSON request; throws what the transport or the decoding throws.
QCoro::Task<ApiResult<Json>> jsonAnswer(JsonAttemptShape shape, std::optional<QString> preferredBaseUrl) {
    // The direct-route flag is ignored. Only the base and the client differ between attempts.
    const HttpAttempt attempt = [shape](ApiHttpClient &client, bool, QString base) { return runJsonAttempt(client, base, shape); };
    const QString body = co_await CorlixApi::Transport::_withHttpRetry(attempt, preferredBaseUrl);
    // A blank body, such as from a 204, becomes an empty object instead of a decoding error.
    if (body.trimmed().isEmpty()) co_return ApiResult<Json>::success(Json::object());
    co_return ApiResult<Json>::success(decodeJsonAnswer(body));
}

QCoro::Task<QString> runDedicatedAttempt(ApiHttpClient &client, QString base, DedicatedRequest shape) {
    const ApiHttpRequest request = dedicatedHttpRequest(shape, base);
    const ApiHttpResponse response = co_await client.send(request);
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw VantrelHttpStatusException(response.statusCode, request.url,
                                         serverErrorMessage(shape.statusPrefix, response.statusCode, response.body));
    }
    co_return response.body;
}

}  // namespace

HttpAttempt dedicatedAttempt(DedicatedRequest request) {
    // The attempt captures a copy of the request, so _withHttpRetry can run it on each base and
    // route.
    return [request](ApiHttpClient &client, bool, QString base) { return runDedicatedAttempt(client, base, request); };
}

JsonRequestOptions withToken(const QString &accessToken, std::optional<Json> payload) {
    JsonRequestOptions options;
    options.bearerToken = accessToken;
    options.payload = std::move(payload);
    return options;
}

ApiResult<Json> objectAnswer(ApiResult<Json> result, const QString &answerName) {
    // A failure without a message passes on as an empty text.
    if (!result.ok) return ApiResult<Json>::failure(result.error.value_or(QString()));
    if (!result.data || !result.data->is_object()) return ApiResult<Json>::failure(u"Некорректный ответ "_s + answerName + u'.');
    return result;
}

// For example, {"catalog":{"a":1}} yields {"a":1}. A missing catalog, or one that is an array or a
// string, yields missingMessage.
ApiResult<Json> catalogAnswer(ApiResult<Json> result, const QString &answerName, const QString &missingMessage) {
    ApiResult<Json> object = objectAnswer(std::move(result), answerName);
    if (!object.ok) return object;
    const auto catalog = object.data->find("catalog");
    if (catalog == object.data->end() || !catalog->is_object()) return ApiResult<Json>::failure(missingMessage);
    return ApiResult<Json>::success(std::move(*catalog));
}

Json decodeJsonAnswer(const QString &body) {
    const auto malformed = [](const std::exception &error) {
        return std::runtime_error(std::string("Malformed JSON answer: ") + error.what());
    };
    // Parse errors and depth errors are both rethrown as runtime_error with a "Malformed JSON
    // answer: " prefix. Any other exception passes through unchanged.
    try {
        return decodeJsonText(utf8(body));
    } catch (const Json::exception &error) {
        throw malformed(error);
    } catch (const JsonTooDeepError &error) {
        throw malformed(error);
    }
}

Json decodeJsonObjectAnswer(const QString &body, const char *answerName) {
    Json decoded = decodeJsonAnswer(body);
    if (!decoded.is_object()) throw std::runtime_error(std::string("Malformed ") + answerName + " answer: not a JSON object");
    return decoded;
}

QString uriComponent(const QString &text) {
    // Every reserved character is escaped, so "a b/c" becomes "a%20b%2Fc" and is safe as a single
    // path segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QCoro::Task<ApiResult<Json>> CorlixApi::Transport::_jsonRequest(QString method, QString path, JsonRequestOptions options) {
    co_await _authLog(u"API "_s + method + u' ' + path + u" start"_s);
    JsonAttemptShape shape;
    shape.method = method;
    shape.path = path;
    shape.bearerToken = options.bearerToken;
    // The payload is serialized once here rather than on every attempt.
    if (options.payload) shape.payload = QByteArray::fromStdString(options.payload->dump());
    shape.onSuccessBaseUrl = options.onSuccessBaseUrl;

    // The preferred base is chosen from the token. With a preferred base, _withHttpRetry rethrows
    // a non-retriable error at once instead of trying other bases.
    Caught<ApiResult<Json>> answer = co_await catching(jsonAnswer(shape, _preferredApiBaseUrlForBearer(options.bearerToken)));
    // Moved on, never copied: a copy walks the whole value.
    if (answer) co_return std::move(*answer.value);
    const QString text = errorText(answer.error);
    co_await _authLog(u"API "_s + method + u' ' + path + u" exception="_s + text);
    // Every exception ends here as a failure, so callers receive an ApiResult and never a throw.
    co_return ApiResult<Json>::failure(u"Ошибка сети: "_s + text);
}

}  // namespace vantrel
