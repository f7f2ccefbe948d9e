#pragma once
// Route events: how each step of a connect or a server switch went (server, stage, success,
// error code, duration, details), told to the service's API in the background. A report
// never influences the connect: failures are logged, an invalid session only noted, and
// nothing is retried beyond what the transport does. The developer session ("qa-sample")
// and a device without an identifier send nothing.

#include "app/api/corlix_api.h"
#include "app/connection/route_probe.h"
#include "app/foundation/json_values.h"
#include "app/servers/server_location.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

// One step as the orchestration sees it; the server travels beside it.
struct RouteEvent {
    QString stage;
    bool ok = false;
    std::optional<QString> errorCode;
    std::optional<QString> message;
    std::optional<qint64> latencyMs;
    Json details = Json::object();

    bool operator==(const RouteEvent &) const = default;
};

// The details of a connect's events: attempt (1-based), candidates, and whether the user's
// choice is the automatic entry.
Json connectEventDetails(int attempt, int candidates, bool autoMode);
// The details of a server switch's events.
Json switchEventDetails(const QString &requestedServerId, int attempt, int candidates);
// The probe's stage for `stage` ("post_connect_probe" or "switch_post_connect_probe"): its
// error code, latency and the target, statusCode and error details (null when absent).
RouteEvent probeRouteEvent(QString stage, const PostConnectProbeResult &probe, QString confirmedMessage, Json details);

// The request for the API: "auto" for the automatic entry, the protocol ("wireguard_udp"
// when empty) and its transport.
ClientRouteEvent clientRouteEventFor(const ServerLocation &server, const RouteEvent &event, const QString &accessToken,
                                     const QString &deviceUid);

// Sends route events for one signed-in session.
class RouteEventReporter {
public:
    struct Links {
        QString accessToken;
        CorlixApi api;
        // The device identifier, read once and cached by the shell.
        std::function<QCoro::Task<std::optional<QString>>()> deviceId;
        // Logs an invalid session without signing out (reason, source).
        std::function<QCoro::Task<>(QString, QString)> noteInvalidSession;
    };

    explicit RouteEventReporter(Links links) : _links(std::move(links)) {}

    // Never throws; callers start it without waiting.
    QCoro::Task<> _reportRouteEvent(ServerLocation server, RouteEvent event) const;

private:
    Links _links;
};

}  // namespace vantrel
