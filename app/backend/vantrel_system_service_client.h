#pragma once
// The app's client of the local control protocol of VantrelService (127.0.0.1:48737). The
// tunnel service control uses it whenever the app runs without administrator rights, and
// asks it how the tunnel is doing (/health) whatever the rights. It never throws: every
// outcome, an unreachable service included, is a response.

#include "app/backend/tunnel_health.h"
#include "app/foundation/json_values.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace vantrel {
struct VantrelSystemServiceClientProbe;
}

// Internal to the tunnel backend: other subsystems reach the service through VpnBackend.
namespace vantrel::internal {

struct VantrelSystemServiceResponse {
    bool ok = false;
    int httpStatus = 0;  // 0 when no HTTP reply was received
    std::optional<qint64> exitCode;
    std::optional<QString> message;
    std::optional<QString> tunnelState;  // the status reply's state name
    bool overdue = false;                // sent, but the reply did not begin in time
    Json object = Json::object();        // the reply's JSON object; empty when there was none
};

class VantrelSystemServiceClient {
public:
    QCoro::Task<VantrelSystemServiceResponse> ping() const;
    // One request, no child process: cheap enough to ask again and again. The service
    // serves one connection at a time, so the reply waits while a task runs.
    QCoro::Task<VantrelSystemServiceResponse> status(std::chrono::milliseconds replyTimeout) const;
    QCoro::Task<VantrelSystemServiceResponse> connect() const;
    QCoro::Task<VantrelSystemServiceResponse> disconnect() const;
    // The service's view of the tunnel; none when the service cannot tell (not reachable,
    // refusing, too old to know /health, or unable to read the tunnel's counters). Short
    // time-outs, as for a ping: a service busy with a task is no answer.
    QCoro::Task<std::optional<TunnelHealth>> health() const;
    // The tunnel service's start type: automatic (kept across a restart) or on demand.
    QCoro::Task<VantrelSystemServiceResponse> setTunnelStartType(bool automatic) const;
    // Asks the service to remove another user's file from the shared data directory, named
    // relative to it ("state\prefs.json").
    QCoro::Task<VantrelSystemServiceResponse> removeFile(QString relativeName) const;

    // Stateless: all instances are equal.
    bool operator==(const VantrelSystemServiceClient &) const { return true; }

private:
    // Tests reach the private steps (short time-outs, the integer rule) through this.
    friend struct vantrel::VantrelSystemServiceClientProbe;

    static const QUrl &_baseUri();
    // `fileName`: the file header of a removal.
    static QCoro::Task<VantrelSystemServiceResponse> _request(QString method, QString path, std::chrono::milliseconds openTimeout,
                                                              std::chrono::milliseconds replyTimeout,
                                                              std::optional<QString> fileName = std::nullopt);
    static std::optional<QString> _readLocalToken();
    static bool _requiresLocalToken(const QString &path);
    // `value` is the member as jsonMember answers it: none when absent or null.
    static std::optional<qint64> _intFromJson(const std::optional<Json> &value);
};

}  // namespace vantrel::internal
