#pragma once
// What VantrelService says about the app's tunnel, asked over the loopback protocol: one
// request and no child process, so a watcher may ask again and again. Other subsystems and
// the command line reach the service's answers through here; the tunnel backend keeps the
// connect and disconnect requests to itself.

#include "app/backend/tunnel_health.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace vantrel {

struct VantrelServiceStatus {
    bool reachable = false;  // an HTTP reply came back
    bool ok = false;         // and it was a status
    // The request was taken but not answered within the limit: the service serves one
    // connection at a time and is running a connect or disconnect.
    bool busy = false;
    // The tunnel service's state when ok: running, stopped, start_pending, stop_pending,
    // other, query_failed or missing.
    QString tunnelState;
    QString message;  // why not, when not ok
};

// `replyLimit`: how long to wait for the reply to begin once the request is out.
QCoro::Task<VantrelServiceStatus> vantrelQueryServiceStatus(std::chrono::milliseconds replyLimit);
// The service's reading of the running tunnel (GET /health); none when it cannot tell.
QCoro::Task<std::optional<TunnelHealth>> vantrelQueryTunnelHealth();
// Whether the service answers its ping (no token needed).
QCoro::Task<bool> vantrelServiceAnswers();
// What the user is told when the service does not answer.
QString vantrelServiceUnreachableMessage();

}  // namespace vantrel
