#pragma once
// The post-connect probe: right after a full tunnel comes up, fetch an empty-answer URL
// ("/generate_204") through it, to learn whether ordinary web traffic really passes. Each
// target gets a fresh HTTP client, closed before the next target; the first target that
// answers 200..399 decides. Every failure is logged and leads to the next target; the probe
// never throws.

#include "app/servers/server_location.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

struct PostConnectProbeResult {
    bool ok = false;
    QString target;                 // the target that answered, else the last one tried
    std::optional<int> statusCode;  // on failure: the last failing status, absent when none answered
    qint64 latencyMs = 0;           // of the deciding (or last) attempt
    std::optional<QString> error;   // "http_<status>" or the connection error's text

    bool operator==(const PostConnectProbeResult &) const = default;
};

// The targets compiled into this build.
QStringList vantrelProbeTargets();

// `server` only names the probe in the log.
QCoro::Task<PostConnectProbeResult> _probeConnectedTunnelRoute(ServerLocation server, QStringList targets);

}  // namespace vantrel
