// Client endpoints: server catalogue, device bootstrap, WireGuard configuration, route
// events, update manifest and support reports.

#include "app/api/api_requests.h"
#include "app/api/vantrel_update_manifest.h"
#include "app/api/wire_guard_config_response.h"
#include "platform/product_constants.h"

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Shared by fetchWireGuardConfig and postClientRouteEvent. Both return it for a device id that is
// blank after trimming, before any request is built.
const QString kMissingDeviceId = u"Отсутствует device id."_s;

// Falls back only when nothing is left after trimming. For example, "  " gives the fallback and "
// udp " gives "udp".
QString orDefault(const QString &text, const QString &fallback) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// The catalogue query carries the trimmed update channel and the built-in app version, each passed
// through uriComponent. No token is attached.
QString catalogPath() {
    return u"/api/v1/catalog/servers?channel="_s + uriComponent(vantrelUpdateChannel().trimmed()) + u"&currentVersion="_s +
           uriComponent(QString::fromLatin1(product::kAppVersion));
}

// The channel is not trimmed here, unlike in catalogPath. The client id is added only when present
// and non-blank, and then trimmed. Channel "beta" without a client id gives
// "…?platform=<platform>&channel=beta&currentVersion=<version>".
QString manifestPath(const QString &channel, const std::optional<QString> &clientId) {
    QString path = u"/api/v1/updates/manifest?platform="_s + uriComponent(QString::fromLatin1(product::kPlatform)) + u"&channel="_s +
                   uriComponent(channel) + u"&currentVersion="_s + uriComponent(QString::fromLatin1(product::kAppVersion));
    if (clientId && !clientId->trimmed().isEmpty()) path += u"&clientId="_s + uriComponent(clientId->trimmed());
    return path;
}

// Bootstrap goes through a DedicatedRequest and the retry wrapper instead of _jsonRequest. No
// timeouts are set here, unlike configRequest, so the request's defaults apply.
DedicatedRequest bootstrapRequest(const QString &accessToken, const QString &deviceUid, const QString &deviceName) {
    DedicatedRequest request;
    request.method = "POST";
    request.path = u"/api/v1/client/bootstrap"_s;
    request.accessToken = accessToken;
    Json body = Json::object();
    body["deviceUid"] = utf8(deviceUid);
    body["deviceName"] = utf8(deviceName);
    body["platform"] = product::kPlatform;
    body["appVersion"] = product::kAppVersion;
    body["releaseChannel"] = utf8(vantrelUpdateChannel());
    request.body = body;
    request.statusPrefix = u"Ошибка bootstrap ("_s;
    return request;
}

DedicatedRequest configRequest(const QString &accessToken, const QString &deviceUid, const std::optional<QString> &serverId) {
    DedicatedRequest request;
    request.method = "POST";
    request.path = u"/api/v1/client/config"_s;
    request.accessToken = accessToken;
    Json body = Json::object();
    body["deviceUid"] = utf8(deviceUid);
    body["mode"] = "full";
    body["releaseChannel"] = utf8(vantrelUpdateChannel());
    // The serverId is sent trimmed, and only when it is non-blank. Otherwise the key is left out
    // of the body.
    if (serverId && !serverId->trimmed().isEmpty()) body["serverId"] = utf8(serverId->trimmed());
    request.body = body;
    // This is the only request in this file with explicit head and body timeouts: 12 s and 6 s.
    request.headTimeout = 12s;
    request.bodyTimeout = 6s;
    request.statusPrefix = u"Ошибка сервера ("_s;
    return request;
}

// Blank routing fields fall back to "auto", "wireguard_udp" and "udp". The deviceUid is trimmed,
// but the stage is sent as given.
Json routeEventBody(const ClientRouteEvent &event) {
    Json body = Json::object();
    body["deviceUid"] = utf8(event.deviceUid.trimmed());
    body["serverId"] = utf8(orDefault(event.serverId, u"auto"_s));
    body["protocol"] = utf8(orDefault(event.protocol, u"wireguard_udp"_s));
    body["transport"] = utf8(orDefault(event.transport, u"udp"_s));
    body["stage"] = utf8(event.stage);
    // "ok" and "appVersion" are always sent. The remaining optional fields are added only when set
    // and, for text, non-blank after trimming.
    body["ok"] = event.ok;
    body["appVersion"] = product::kAppVersion;
    if (event.latencyMs) body["latencyMs"] = *event.latencyMs;
    if (event.errorCode && !event.errorCode->trimmed().isEmpty()) body["errorCode"] = utf8(event.errorCode->trimmed());
    if (event.message && !event.message->trimmed().isEmpty()) body["message"] = utf8(event.message->trimmed());
    if (event.details && !event.details->empty()) body["details"] = *event.details;
    return body;
}

// Report and summary are sent untrimmed, even when empty. Only the optional device uid is dropped
// when blank.
Json supportReportBody(const std::optional<QString> &deviceUid, const QString &report, const QString &summary) {
    Json body = Json::object();
    body["report"] = utf8(report);
    body["summary"] = utf8(summary);
    body["appVersion"] = product::kAppVersion;
    if (deviceUid && !deviceUid->trimmed().isEmpty()) body["deviceUid"] = utf8(deviceUid->trimmed());
    return body;
}

QCoro::Task<ApiResult<Json>> bootstrapAnswer(DedicatedRequest request, std::optional<QString> preferredBaseUrl) {
    // The dedicated attempt runs through _withHttpRetry, preferring the base found for the
    // caller's token. The returned text is decoded as a JSON object under the label "bootstrap".
    const QString body = co_await CorlixApi::Transport::_withHttpRetry(dedicatedAttempt(request), preferredBaseUrl);
    co_return ApiResult<Json>::success(decodeJsonObjectAnswer(body, "bootstrap"));
}

// The configuration answer, or the message that says what is wrong with it.
QCoro::Task<ApiResult<WireGuardConfigResponse>> configAnswer(DedicatedRequest request, std::optional<QString> preferredBaseUrl) {
    using Result = ApiResult<WireGuardConfigResponse>;
    const QString body = co_await CorlixApi::Transport::_withHttpRetry(dedicatedAttempt(request), preferredBaseUrl);
    // An empty answer is rejected before decoding. A decoded response whose configText is blank is
    // rejected after fromJson. Either case becomes a failure result rather than a response.
    if (body.trimmed().isEmpty()) co_return Result::failure(u"Сервер вернул пустой конфиг."_s);
    WireGuardConfigResponse response = WireGuardConfigResponse::fromJson(decodeJsonObjectAnswer(body, "configuration"));
    if (response.configText.trimmed().isEmpty()) co_return Result::failure(u"Сервер вернул пустой configText."_s);
    co_return Result::success(std::move(response));
}

}  // namespace

QCoro::Task<ApiResult<Json>> CorlixApi::fetchServerCatalog() const {
    co_return catalogAnswer(co_await Transport::_jsonRequest(u"GET"_s, catalogPath()), u"catalog/servers"_s,
                            u"Сервер не вернул каталог серверов."_s);
}

QCoro::Task<ApiResult<Json>> CorlixApi::bootstrapClient(QString accessToken, QString deviceUid, QString deviceName) const {
    // The preferred base comes from _preferredApiBaseUrlForBearer for this token. That result and
    // the "Ошибка bootstrap: " prefix are handed to answerOrFailure.
    co_return co_await answerOrFailure(
        bootstrapAnswer(bootstrapRequest(accessToken, deviceUid, deviceName), Transport::_preferredApiBaseUrlForBearer(accessToken)),
        u"Ошибка bootstrap: "_s);
}

QCoro::Task<ApiResult<WireGuardConfigResponse>> CorlixApi::fetchWireGuardConfig(QString accessToken, QString deviceUid,
                                                                                std::optional<QString> serverId) const {
    // Checking the id first means a blank device uid never reaches the network.
    if (deviceUid.trimmed().isEmpty()) co_return ApiResult<WireGuardConfigResponse>::failure(kMissingDeviceId);
    co_return co_await answerOrFailure(
        configAnswer(configRequest(accessToken, deviceUid, serverId), Transport::_preferredApiBaseUrlForBearer(accessToken)),
        u"Не удалось получить конфиг: "_s);
}

QCoro::Task<ApiResult<Json>> CorlixApi::postClientRouteEvent(ClientRouteEvent event) const {
    if (event.deviceUid.trimmed().isEmpty()) co_return ApiResult<Json>::failure(kMissingDeviceId);
    co_return objectAnswer(
        co_await Transport::_jsonRequest(u"POST"_s, u"/api/v1/client/route-events"_s, withToken(event.accessToken, routeEventBody(event))),
        u"client/route-events"_s);
}

QCoro::Task<ApiResult<VantrelUpdateManifest>> CorlixApi::fetchUpdateManifest(QString channel, std::optional<QString> clientId) const {
    const ApiResult<Json> answer =
        objectAnswer(co_await Transport::_jsonRequest(u"GET"_s, manifestPath(channel, clientId)), u"updates/manifest"_s);
    // A failed answer passes its error through unchanged as a manifest failure.
    if (!answer.ok) co_return ApiResult<VantrelUpdateManifest>::failure(*answer.error);
    // A "manifest" member is used only when it is an object. Otherwise the whole answer object is
    // read as the manifest.
    const auto inner = jsonMember(*answer.data, "manifest");
    co_return ApiResult<VantrelUpdateManifest>::success(
        VantrelUpdateManifest::fromJson(inner && inner->is_object() ? *inner : *answer.data));
}

QCoro::Task<ApiResult<Json>> CorlixApi::sendSupportReport(QString accessToken, std::optional<QString> deviceUid, QString report,
                                                          QString summary) const {
    // The device uid is optional here, unlike in the route events. supportReportBody omits it when
    // blank.
    co_return objectAnswer(co_await Transport::_jsonRequest(u"POST"_s, u"/api/v1/support/reports"_s,
                                                            withToken(accessToken, supportReportBody(deviceUid, report, summary))),
                           u"support/reports"_s);
}

}  // namespace vantrel
