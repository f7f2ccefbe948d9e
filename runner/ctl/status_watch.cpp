#include "runner/ctl/status_watch.h"

#include "app/backend/vantrel_service_status.h"
#include "app/backend/wireguard_runtime_status.h"
#include "app/servers/config_store.h"
#include "platform/windows_path.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <optional>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Between looks while nothing runs; a look at a busy service waits as long as a task may.
constexpr auto kLookInterval = 500ms;
constexpr auto kQuickReply = 1500ms;
constexpr auto kTaskReply = 130s;

// What the service's reading of a running tunnel says, as far as the states tell apart.
enum class Reading { Any, NoHandshake, Unanswered };

struct StateRow {
    const char *tunnelState;  // the service's name
    Reading reading;          // Any: whatever the reading, or without one
    const char *state;        // what the watch prints
};

// The first row that fits wins.
constexpr StateRow kStates[] = {
    {"running", Reading::NoHandshake, "handshake"},  {"running", Reading::Unanswered, "reconnecting"},
    {"running", Reading::Any, "connected"},          {"start_pending", Reading::Any, "connecting"},
    {"stop_pending", Reading::Any, "disconnecting"}, {"stopped", Reading::Any, "disconnected"},
    {"missing", Reading::Any, "disconnected"},       {"other", Reading::Any, "unknown"},
    {"query_failed", Reading::Any, "unknown"},
};

// A tunnel waiting for its first handshake, or one whose server stopped answering; none
// for a healthy one or without the service's reading.
std::optional<Reading> readingOf(const std::optional<TunnelHealth> &health) {
    if (!health) return std::nullopt;
    if (!health->handshakeAgeSeconds) return Reading::NoHandshake;
    if (health->verdict == TunnelVerdict::Suspect || health->verdict == TunnelVerdict::Dead) return Reading::Unanswered;
    return std::nullopt;
}

struct WatchedState {
    QString state;
    QString tunnelState;
    std::optional<QString> endpoint;
    std::optional<QString> serverId;
    std::optional<QString> problem;  // why the service did not say

    // What the watch shows: the service's own name may change under the same state (stopped,
    // then missing) without it being news.
    bool shows(const WatchedState &other) const {
        return state == other.state && endpoint == other.endpoint && serverId == other.serverId && problem == other.problem;
    }
};

std::optional<QString> endpointIn(const QString &windowsPath) {
    QFile file(nativePath(windowsPath));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return vantrelConfigFieldValue(QString::fromUtf8(file.readAll()), u"Endpoint"_s);
}

// The server whose kept configuration has the running tunnel's endpoint, if exactly one has.
std::optional<QString> serverWithEndpoint(const QString &endpoint) {
    const QDir cache(nativePath(ConfigStore::serverCacheDirectory));
    const QString suffix = u".base.conf"_s;
    std::optional<QString> found;
    for (const QString &name : cache.entryList({u"*"_s + suffix}, QDir::Files, QDir::Name)) {
        if (endpointIn(windowsJoin(ConfigStore::serverCacheDirectory, name)) != endpoint) continue;
        if (found) return std::nullopt;
        found = name.chopped(suffix.size());
    }
    return found;
}

WatchedState stateOf(const VantrelServiceStatus &status, const std::optional<TunnelHealth> &health,
                     const std::optional<WatchedState> &before) {
    WatchedState watched;
    if (status.busy) {
        // A task while the tunnel is being mended is part of the mending.
        const bool mending = before && before->state == u"reconnecting"_s;
        const bool wasUp = before && (before->state == u"connected"_s || before->state == u"disconnecting"_s);
        watched.state = mending ? u"reconnecting"_s : wasUp ? u"disconnecting"_s : u"connecting"_s;
        return watched;
    }
    if (!status.ok) {
        watched.state = status.reachable ? u"service_refused"_s : u"service_unreachable"_s;
        watched.problem = status.message;
        return watched;
    }
    watched.tunnelState = status.tunnelState;
    const std::optional<Reading> reading = readingOf(health);
    const auto row = std::find_if(std::begin(kStates), std::end(kStates), [&](const StateRow &r) {
        return status.tunnelState == QString::fromLatin1(r.tunnelState) && (r.reading == Reading::Any || r.reading == reading);
    });
    watched.state = row == std::end(kStates) ? u"unknown"_s : QString::fromLatin1(row->state);
    if (watched.state == u"connected"_s) {
        watched.endpoint = endpointIn(ConfigStore::managedConfigPath);
        // The kept configurations are read again only until they name the tunnel's server, and
        // when its endpoint changes.
        const bool named = before && before->state == watched.state && before->endpoint == watched.endpoint && before->serverId;
        if (named)
            watched.serverId = before->serverId;
        else if (watched.endpoint)
            watched.serverId = serverWithEndpoint(*watched.endpoint);
    }
    return watched;
}

QString lineOf(const WatchedState &watched) {
    if (watched.problem) return watched.state + u": "_s + *watched.problem;
    if (watched.state != u"connected"_s) return watched.state;
    QString line = u"connected to "_s + watched.serverId.value_or(watched.endpoint.value_or(u"?"_s));
    if (watched.serverId && watched.endpoint) line += u" ("_s + *watched.endpoint + u')';
    return line;
}

QJsonValue optionalText(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

std::optional<CtlError> errorOf(const WatchedState &watched) {
    if (!watched.problem) return std::nullopt;
    return CtlError{watched.state == u"service_unreachable"_s ? Exit::ServiceUnreachable : Exit::Failed, *watched.problem};
}

}  // namespace

QCoro::Task<int> watchStatus(Output &out) {
    std::optional<WatchedState> shown;
    auto replyLimit = std::chrono::milliseconds(kQuickReply);
    for (;;) {
        const VantrelServiceStatus status = co_await vantrelQueryServiceStatus(replyLimit);
        std::optional<TunnelHealth> health;
        if (status.ok && status.tunnelState == u"running"_s) health = co_await vantrelQueryTunnelHealth();
        const WatchedState watched = stateOf(status, health, shown);
        if (!shown || !watched.shows(*shown)) {
            shown = watched;
            const QJsonObject fields{{u"state"_s, watched.state},
                                     {u"tunnelState"_s, watched.tunnelState.isEmpty() ? QJsonValue() : QJsonValue(watched.tunnelState)},
                                     {u"endpoint"_s, optionalText(watched.endpoint)},
                                     {u"serverId"_s, optionalText(watched.serverId)}};
            out.printChange(u"status --watch"_s, lineOf(watched), fields, errorOf(watched));
        }
        replyLimit = status.busy ? kTaskReply : kQuickReply;
        if (!status.busy) co_await QCoro::sleepFor(kLookInterval);
    }
}

}  // namespace vantrel::ctl
