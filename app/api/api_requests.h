// Internal to app/api: the request mechanisms the endpoints are built on, besides
// CorlixApi::Transport::_jsonRequest and CorlixApi::Transport::_postSession.
#pragma once

#include "app/api/api_transport.h"
#include "app/foundation/operation.h"

#include <chrono>

namespace vantrel {

// An attempt of its own for endpoints whose answers need more than the JSON request gives
// (bootstrap, configuration, plan name): only content type (with a body) and the bearer
// header, no product headers, no "API " log lines.
struct DedicatedRequest {
    QByteArray method = "GET";
    QString path;
    QString accessToken;
    std::optional<Json> body;
    std::chrono::milliseconds headTimeout{8000};
    std::chrono::milliseconds bodyTimeout{5000};
    QString statusPrefix;  // the non-2xx message is prefix + status + "): " + body
};

HttpAttempt dedicatedAttempt(DedicatedRequest request);

// Options of a JSON request with the bearer token and, when given, a payload.
JsonRequestOptions withToken(const QString &accessToken, std::optional<Json> payload = std::nullopt);

// The answer of a JSON request as an object: the request's own error passes through, any
// other shape is "Некорректный ответ <name>.".
ApiResult<Json> objectAnswer(ApiResult<Json> result, const QString &answerName);

// An object answer whose "catalog" must be an object, which becomes the data.
ApiResult<Json> catalogAnswer(ApiResult<Json> result, const QString &answerName, const QString &missingMessage);

// Decodes an answer body; throws with a readable text when it is not JSON or nests deeper
// than kMaximumJsonDepth.
Json decodeJsonAnswer(const QString &body);
// Decodes an answer body that must be a JSON object; throws "Malformed <name> answer: ..."
// when it is another JSON value.
Json decodeJsonObjectAnswer(const QString &body, const char *answerName);

// The answer of `task`, or a failure with prefix + error text when it throws.
template <typename T>
QCoro::Task<ApiResult<T>> answerOrFailure(QCoro::Task<ApiResult<T>> task, QString failurePrefix) {
    Caught<ApiResult<T>> answer = co_await catching(std::move(task));
    if (answer) co_return std::move(*answer.value);
    co_return ApiResult<T>::failure(failurePrefix + errorText(answer.error));
}

// Encoded as a URI component (path segment or query value).
QString uriComponent(const QString &text);

inline constexpr char kJsonContentType[] = "application/json; charset=utf-8";

}  // namespace vantrel
