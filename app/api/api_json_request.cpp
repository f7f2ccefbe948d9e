// The common JSON request with the product's headers, and the dedicated attempt.

#include "app/api/api_errors.h"
#include "app/api/api_http_client.h"
#include "app/api/api_requests.h"

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The last word names the client's UI runtime.
QByteArray userAgent() {
    return "Vantrel/" + QByteArray(kVantrelAppVersion) + " (windows; qt)";
}

QList<HttpHeader> productHeaders(const std::optional<QString> &bearerToken) {
    QList<HttpHeader> headers;
    headers.append(HttpHeader("user-agent", userAgent()));
    headers.append(HttpHeader("X-Vantrel-Platform", kVantrelPlatform));
    headers.append(HttpHeader("X-Vantrel-Version", kVantrelAppVersion));
    headers.append(HttpHeader("X-Vantrel-Release-Channel", vantrelUpdateChannel().toUtf8()));
    // The token goes out as given; only a blank one is left out.
    if (bearerToken && !bearerToken->trimmed().isEmpty()) headers.append(HttpHeader("Authorization", "Bearer " + bearerToken->toUtf8()));
    return headers;
}

struct JsonAttemptSpec {
    QString method;
    QString path;
    std::optional<QString> bearerToken;
    std::optional<QByteArray> payload;
    std::function<void(const QString &)> onSuccessBaseUrl;
};

ApiHttpRequest jsonHttpRequest(const JsonAttemptSpec &spec, const QString &base) {
    ApiHttpRequest request;
    request.method = spec.method == u"GET"_s ? QByteArray("GET") : QByteArray("POST");
    request.url = CorlixApi::_uFor(base, spec.path);
    request.headers = productHeaders(spec.bearerToken);
    if (spec.payload) {
        request.headers.append(HttpHeader("content-type", kJsonContentType));
        request.body = spec.payload;
    }
    return request;
}

QString serverErrorMessage(const QString &prefix, int status, const QString &body) {
    return prefix + QString::number(status) + u"): "_s + body;
}

QCoro::Task<QString> runJsonAttempt(ApiHttpClient &client, QString base, JsonAttemptSpec spec) {
    const ApiHttpRequest request = jsonHttpRequest(spec, base);
    const ApiHttpResponse response = co_await client.send(request);
    co_await CorlixApi::_authLog(u"API "_s + spec.method + u' ' + spec.path + u" status="_s + QString::number(response.statusCode) +
                                 u" route="_s + apiRouteName(client.route()) + u" base="_s + base);
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw VantrelHttpStatusException(response.statusCode, request.url,
                                         serverErrorMessage(u"Ошибка сервера ("_s, response.statusCode, response.body));
    }
    if (spec.onSuccessBaseUrl) spec.onSuccessBaseUrl(base);
    co_return response.body;
}

ApiHttpRequest dedicatedHttpRequest(const DedicatedRequest &spec, const QString &base) {
    ApiHttpRequest request;
    request.method = spec.method;
    request.url = CorlixApi::_uFor(base, spec.path);
    request.headTimeout = spec.headTimeout;
    request.bodyTimeout = spec.bodyTimeout;
    if (spec.body) {
        request.headers.append(HttpHeader("content-type", kJsonContentType));
        request.body = QByteArray::fromStdString(spec.body->dump());
    }
    request.headers.append(HttpHeader("Authorization", "Bearer " + spec.accessToken.toUtf8()));
    return request;
}

QCoro::Task<QString> runDedicatedAttempt(ApiHttpClient &client, QString base, DedicatedRequest spec) {
    const ApiHttpRequest request = dedicatedHttpRequest(spec, base);
    const ApiHttpResponse response = co_await client.send(request);
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw VantrelHttpStatusException(response.statusCode, request.url,
                                         serverErrorMessage(spec.statusPrefix, response.statusCode, response.body));
    }
    co_return response.body;
}

}  // namespace

HttpAttempt dedicatedAttempt(DedicatedRequest request) {
    return [request](ApiHttpClient &client, bool, QString base) { return runDedicatedAttempt(client, base, request); };
}

ApiResult<Json> objectAnswer(const ApiResult<Json> &result, const QString &answerName) {
    if (!result.ok) return ApiResult<Json>::failure(result.error.value_or(QString()));
    if (!result.data || !result.data->is_object()) return ApiResult<Json>::failure(u"Некорректный ответ "_s + answerName + u'.');
    return ApiResult<Json>::success(*result.data);
}

ApiResult<Json> catalogAnswer(const ApiResult<Json> &result, const QString &answerName, const QString &missingMessage) {
    const ApiResult<Json> object = objectAnswer(result, answerName);
    if (!object.ok) return object;
    const auto catalog = jsonMember(*object.data, "catalog");
    if (!catalog || !catalog->is_object()) return ApiResult<Json>::failure(missingMessage);
    return ApiResult<Json>::success(*catalog);
}

Json decodeJsonAnswer(const QString &body) {
    try {
        return Json::parse(utf8(body));
    } catch (const Json::exception &error) {
        throw std::runtime_error(std::string("Malformed JSON answer: ") + error.what());
    }
}

QString uriComponent(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QCoro::Task<ApiResult<Json>> CorlixApi::_jsonRequest(QString method, QString path, JsonRequestOptions options) {
    co_await _authLog(u"API "_s + method + u' ' + path + u" start"_s);
    JsonAttemptSpec spec;
    spec.method = method;
    spec.path = path;
    spec.bearerToken = options.bearerToken;
    if (options.payload) spec.payload = QByteArray::fromStdString(options.payload->dump());
    spec.onSuccessBaseUrl = options.onSuccessBaseUrl;

    std::exception_ptr failure;
    try {
        const HttpAttempt attempt = [spec](ApiHttpClient &client, bool, QString base) { return runJsonAttempt(client, base, spec); };
        const QString body = co_await _withHttpRetry(attempt, _preferredApiBaseUrlForBearer(options.bearerToken));
        if (body.trimmed().isEmpty()) co_return ApiResult<Json>::success(Json::object());
        co_return ApiResult<Json>::success(decodeJsonAnswer(body));
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = apiErrorText(failure);
    co_await _authLog(u"API "_s + method + u' ' + path + u" exception="_s + text);
    co_return ApiResult<Json>::failure(u"Ошибка сети: "_s + text);
}

}  // namespace vantrel
