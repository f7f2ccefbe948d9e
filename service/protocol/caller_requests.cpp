#include "service/protocol/caller_requests.h"

#include "service/protocol/service_log.h"

#include <algorithm>
#include <array>

namespace vantrel::service {
namespace {

// A request of a known caller, with what the service remembers of the tunnel.
struct CallerRequest {
    std::string_view request;
    ServiceActions &actions;
    TunnelHolder &tunnel;
    Caller caller;
};

enum class Refusal { CallerUnknown, ConfigNotCallers, TunnelHeld, FileNotRemovable, RemovalFailed };

struct RefusalReply {
    Refusal refusal;
    int status;
    const char *reason;
    const char *message;
    const char *logLine;  // none: not worth a line
};

constexpr std::array kRefusals{
    RefusalReply{Refusal::CallerUnknown, 403, "Forbidden", kCallerUnknownMessage, kLogCallerUnknown},
    RefusalReply{Refusal::ConfigNotCallers, 403, "Forbidden", kConfigNotCallersMessage, kLogConfigNotCallers},
    RefusalReply{Refusal::TunnelHeld, 403, "Forbidden", kTunnelHeldMessage, kLogTunnelHeld},
    RefusalReply{Refusal::FileNotRemovable, 400, "Bad Request", "file not removable", nullptr},
    RefusalReply{Refusal::RemovalFailed, 500, "Internal Server Error", "file removal failed", nullptr},
};

Reply refuse(ServiceActions &actions, Refusal refusal) {
    const auto &entry = *std::find_if(kRefusals.begin(), kRefusals.end(), [&](const RefusalReply &r) { return r.refusal == refusal; });
    if (entry.logLine) actions.logRefusal(entry.logLine);
    return failureReply(entry.status, entry.reason, entry.message);
}

constexpr std::string_view kManagedConfig = product::kManagedConfigPath;

// The tunnel is nobody's to keep while it does not run.
bool tunnelRuns(ServiceActions &actions) {
    const std::string state = actions.tunnelState();
    return state != "missing" && state != "stopped";
}

// Whether the caller may take the running tunnel down or replace it, and with it the
// shared files of whoever holds it.
bool mayTakeOver(CallerRequest &r) {
    if (r.caller.administrator || !tunnelRuns(r.actions)) return true;
    const auto current = r.actions.sharedFile(std::string(kManagedConfig));
    // Without a claim (the service restarted, or an elevated client brought the tunnel up
    // itself) the configuration file it runs from names its holder.
    std::optional<TunnelClaim> claim = r.tunnel.claim();
    if (!claim && current) claim = TunnelClaim{current->owner, current->owner};
    if (!claim || claim->user == r.caller.user) return true;
    // Its holder signed out: the configuration it was started from is gone.
    return !current || claim->configOwner.empty() || current->owner != claim->configOwner;
}

bool configIsCallers(const Caller &caller, const std::optional<SharedFileFacts> &config) {
    if (caller.administrator) return true;
    return config && config->plain && (config->owner == caller.user || config->ownerIsAdministrator);
}

Reply connectForCaller(CallerRequest &r) {
    const auto config = r.actions.sharedFile(std::string(kManagedConfig));
    if (!configIsCallers(r.caller, config)) return refuse(r.actions, Refusal::ConfigNotCallers);
    if (!mayTakeOver(r)) return refuse(r.actions, Refusal::TunnelHeld);
    const int exitCode = r.actions.runTask(taskActionName(TaskAction::Connect), kTaskTimeoutMs);
    if (exitCode == 0) r.tunnel.take(TunnelClaim{r.caller.user, config ? config->owner : std::string()});
    return taskReply(TaskAction::Connect, exitCode);
}

Reply disconnectForCaller(CallerRequest &r) {
    if (!mayTakeOver(r)) return refuse(r.actions, Refusal::TunnelHeld);
    const int exitCode = r.actions.runTask(taskActionName(TaskAction::Disconnect), kTaskTimeoutMs);
    if (exitCode == 0) r.tunnel.release();
    return taskReply(TaskAction::Disconnect, exitCode);
}

// The start type decides whether the running tunnel comes back after a restart of the
// machine, so it is its holder's to change, like taking it down.
Reply startTypeForCaller(CallerRequest &r, TaskAction action) {
    if (!mayTakeOver(r)) return refuse(r.actions, Refusal::TunnelHeld);
    return taskReply(action, r.actions.runTask(taskActionName(action), kTaskTimeoutMs));
}
Reply startAutomaticForCaller(CallerRequest &r) {
    return startTypeForCaller(r, TaskAction::StartAutomatic);
}
Reply startOnDemandForCaller(CallerRequest &r) {
    return startTypeForCaller(r, TaskAction::StartOnDemand);
}

Reply removed() {
    return Reply{200, "OK", R"({"ok":true,"message":"file removed"})"};
}

Reply removeForCaller(CallerRequest &r) {
    const auto path = removableSharedFile(headerValue(r.request, kFileHeaderName).value_or(std::string()));
    if (!path) return refuse(r.actions, Refusal::FileNotRemovable);
    const auto facts = r.actions.sharedFile(*path);
    if (!facts) return removed();
    const bool othersFile = facts->owner != r.caller.user;
    if (othersFile && !mayTakeOver(r)) return refuse(r.actions, Refusal::TunnelHeld);
    if (!r.actions.removeSharedFile(*path)) return refuse(r.actions, Refusal::RemovalFailed);
    if (othersFile) r.actions.log("removed file of another user path=" + *path);
    return removed();
}

}  // namespace

struct CallerRoute {
    std::string_view method;
    std::string_view path;
    Reply (*answer)(CallerRequest &);
};

namespace {

constexpr std::array kCallerRoutes{
    CallerRoute{"post", "/connect", connectForCaller},
    CallerRoute{"post", "/disconnect", disconnectForCaller},
    CallerRoute{"post", "/remove-file", removeForCaller},
    CallerRoute{"post", kStartAutomaticPath, startAutomaticForCaller},
    CallerRoute{"post", kStartOnDemandPath, startOnDemandForCaller},
};

// Shared state files that hold nothing another user could lose by their removal.
constexpr std::array<std::string_view, 3> kRemovableStateFiles{"prefs.json", "device_id.txt", "pending_billing_order.json"};
constexpr std::string_view kCachedConfigSuffix = ".base.conf";

std::string within(std::string_view directory, std::string_view name) {
    return std::string(directory) + "\\" + std::string(name);
}

// The server key of a cached configuration: what the client makes of a server id.
bool isServerKey(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    });
}

bool isCachedServerConfig(std::string_view path) {
    const std::string directory = within(product::kServerCacheDirectory, "");
    if (!path.starts_with(directory) || !path.ends_with(kCachedConfigSuffix)) return false;
    path.remove_prefix(directory.size());
    if (path.size() < kCachedConfigSuffix.size()) return false;
    path.remove_suffix(kCachedConfigSuffix.size());
    return isServerKey(path);
}

bool isRemovable(const std::string &path) {
    if (path == product::kManagedConfigPath || path == product::kBaseConfigPath) return true;
    const bool stateFile = std::any_of(kRemovableStateFiles.begin(), kRemovableStateFiles.end(), [&](std::string_view name) {
        return path == within(within(product::kDataDirectory, "state"), name);
    });
    return stateFile || isCachedServerConfig(path);
}

}  // namespace

const CallerRoute *findCallerRoute(const RequestLine &line) {
    const auto found = std::find_if(kCallerRoutes.begin(), kCallerRoutes.end(),
                                    [&](const CallerRoute &route) { return route.method == line.method && route.path == line.path; });
    return found == kCallerRoutes.end() ? nullptr : &*found;
}

Reply answerForCaller(const CallerRoute &route, std::string_view request, ServiceActions &actions, RequestOrigin &origin) {
    const std::optional<Caller> caller = origin.caller ? origin.caller() : std::nullopt;
    if (!caller) return refuse(actions, Refusal::CallerUnknown);
    CallerRequest callerRequest{request, actions, origin.tunnel, *caller};
    return route.answer(callerRequest);
}

std::optional<std::string> removableSharedFile(std::string_view name) {
    std::string path = within(product::kDataDirectory, name);
    if (!isRemovable(path)) return std::nullopt;
    return path;
}

}  // namespace vantrel::service
