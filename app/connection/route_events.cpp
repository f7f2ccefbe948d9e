/*
 * Builds the route events the client reports about a candidate server and sends them to the API.
 * connectEventDetails, switchEventDetails and probeRouteEvent put together the event and its JSON
 * details, and clientRouteEventFor turns it into the API request. The reporter sends it in the
 * background and logs a failure instead of passing it on.
 */
#include "app/connection/route_events.h"

#include "app/account/session_invalidation.h"
#include "app/foundation/client_log.h"
#include "app/foundation/operation.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

const QString kWireGuardUdp = u"wireguard_udp"_s;
const QString kRejectedMessage = u"VPN поднялся, но YouTube не открылся через этот узел."_s;

// An empty optional becomes JSON null; a QString becomes UTF-8, and any other type is stored as it
// is.
template <typename T>
Json orNull(const std::optional<T> &value) {
    if (!value) return nullptr;
    if constexpr (std::is_same_v<T, QString>) {
        return utf8(*value);
    } else {
        return *value;
    }
}

QCoro::Task<> sendRouteEvent(RouteEventReporter::Links links, ServerLocation server, RouteEvent event) {
    // Nothing is sent for the sample access token, or when no device id is known or it is blank.
    if (links.accessToken == u"qa-sample"_s) co_return;
    const auto deviceIdOf = links.deviceId;
    const std::optional<QString> deviceId = co_await deviceIdOf();
    if (!deviceId || deviceId->trimmed().isEmpty()) co_return;
    const CorlixApi api = links.api;
    const ApiResult<Json> answer = co_await api.postClientRouteEvent(clientRouteEventFor(server, event, links.accessToken, *deviceId));
    if (answer.ok) co_return;
    // A rejected session is passed to noteInvalidSession, with "route_event" as the source,
    // instead of being logged; any other failure only goes to the client log.
    if (vantrelIsInvalidSessionMessage(answer.error)) {
        const auto note = links.noteInvalidSession;
        co_await note(answer.error.value_or(QString()), u"route_event"_s);
        co_return;
    }
    co_await appendCorlixClientLog(u"route event failed stage="_s + event.stage + u" server="_s + server.id + u" message="_s +
                                   answer.error.value_or(QString()));
}

}  // namespace

Json connectEventDetails(int attempt, int candidates, bool autoMode) {
    Json details = Json::object();
    details["attempt"] = attempt;
    details["candidates"] = candidates;
    details["autoMode"] = autoMode;
    return details;
}

Json switchEventDetails(const QString &requestedServerId, int attempt, int candidates) {
    Json details = Json::object();
    details["requestedServerId"] = utf8(requestedServerId);
    details["attempt"] = attempt;
    details["candidates"] = candidates;
    return details;
}

// A passed probe carries the caller's message and no error code. A failed one gets the fixed
// message and an error code from the HTTP status, for example 403 giving "youtube_http_403", or
// "youtube_probe_failed" when there is no status. The target, status and error are always added to
// the details, with null for those that are missing.
RouteEvent probeRouteEvent(QString stage, const PostConnectProbeResult &probe, QString confirmedMessage, Json details) {
    RouteEvent event{std::move(stage), probe.ok,          std::nullopt, probe.ok ? confirmedMessage : kRejectedMessage,
                     probe.latencyMs,  std::move(details)};
    if (!probe.ok) {
        event.errorCode = probe.statusCode ? u"youtube_http_"_s + QString::number(*probe.statusCode) : u"youtube_probe_failed"_s;
    }
    event.details["target"] = utf8(probe.target);
    event.details["statusCode"] = orNull(probe.statusCode);
    event.details["error"] = orNull(probe.error);
    return event;
}

ClientRouteEvent clientRouteEventFor(const ServerLocation &server, const RouteEvent &event, const QString &accessToken,
                                     const QString &deviceUid) {
    ClientRouteEvent request;
    request.accessToken = accessToken;
    request.deviceUid = deviceUid;
    // An automatic choice is reported as "auto", not as the server it resolved to.
    request.serverId = server.autoMode ? u"auto"_s : server.id;
    request.protocol = server.protocolCode.isEmpty() ? kWireGuardUdp : server.protocolCode;
    // The transport is "udp" only when the protocol code is exactly wireguard_udp. An empty code
    // is reported as protocol wireguard_udp but transport "auto".
    request.transport = server.protocolCode == kWireGuardUdp ? u"udp"_s : u"auto"_s;
    request.stage = event.stage;
    request.ok = event.ok;
    request.latencyMs = event.latencyMs;
    request.errorCode = event.errorCode;
    request.message = event.message;
    // Empty details are left out of the request entirely.
    if (!event.details.empty()) request.details = event.details;
    return request;
}

// The links are copied before the first wait: the reporter may be gone before the event is.
QCoro::Task<> RouteEventReporter::_reportRouteEvent(ServerLocation server, RouteEvent event) const {
    // The stage and server id are copied before the event is moved into the send, so they are
    // still there for the exception log.
    const QString stage = event.stage;
    const QString serverId = server.id;
    // catching turns an exception thrown by the send into a failed Caught, so the detached task
    // only logs it.
    const Caught<void> sent = co_await catching(sendRouteEvent(_links, std::move(server), std::move(event)));
    if (sent) co_return;
    co_await appendCorlixClientLog(u"route event exception stage="_s + stage + u" server="_s + serverId + u" error="_s +
                                   errorText(sent.error));
}

}  // namespace vantrel
