// Connect: preflight against other VPNs, install and start the tunnel service (directly
// when elevated, else through VantrelService), wait for it to run, then wait for a real
// handshake with traffic, which the service's reading of the tunnel may show sooner.

#include "app/backend/backend_log.h"
#include "app/backend/vantrel_system_service_client.h"
#include "app/backend/wireguard_runtime_status.h"
#include "app/backend/wireguard_windows_backend.h"
#include "app/foundation/client_log.h"
#include "app/foundation/operation.h"
#include "platform/product_constants.h"
#include "platform/windows_files.h"

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
namespace {

// Checks passed to waitRunning: 60 queries 250 ms apart, so roughly 15 s.
constexpr int kRunningChecks = 60;
// One round per second, so about 35 s. This limit only matters when the service gives no tunnel
// reading, because with a reading the 15 s deadline ends the loop first.
constexpr int kVerifyRounds = 35;
// WireGuard starts a handshake at once and retries every 5 s: a server that has not
// answered three of them is not going to.
constexpr std::chrono::seconds kHandshakeDeadline{15};

// Puts the label from the preflight into the user's message, naming the tunnels that compete.
QString competingTunnelMessage(const QString &label) {
    return u"Другой VPN уже активен: "_s + label +
           u". Vantrel не будет включаться поверх него, чтобы не сломать сеть. Отключи Amnezia/WARP/другой VPN и попробуй снова."_s;
}

// Used when the service itself reports a competing tunnel, where no label is available.
const QString kCompetingByServiceMessage =
    u"Другой VPN уже активен. Vantrel не будет включаться поверх него, чтобы не сломать сеть. Отключи Amnezia/WARP/другой VPN и попробуй снова."_s;
const QString kNotRunningMessage = u"VPN did not start (service not RUNNING). See backend.log"_s;
const QString kNotConfirmedMessage = u"VPN запустился, но подключение не подтвердилось. Открой диагностику и отправь отчёт в поддержку."_s;

}  // namespace

// Ignores the argument and pins _configPath to the managed path, so later isConnected and
// disconnect calls read the same file. An exception thrown anywhere in the steps becomes a logged
// failure carrying the error text.
QCoro::Task<VpnBackendResult> WireGuardWindowsBackend::connect(QString, HandshakeWait waiting) {
    _configPath = kCorlixManagedConfigPath;
    Operation operation = _snapshot();
    operation.waiting = std::move(waiting);
    const Caught<VpnBackendResult> result = co_await catching(_connectSteps(std::move(operation)));
    if (result) co_return *result.value;
    const QString text = errorText(result.error);
    log(u"EXCEPTION(connect): "_s + text);
    co_return VpnBackendResult::failure(u"Connect error: "_s + text + u" (see backend.log)"_s);
}

QCoro::Task<VpnBackendResult> WireGuardWindowsBackend::_connectSteps(Operation operation) {
    log(u"=== CONNECT requested ==="_s);
    log(u"service="_s + _serviceName());
    log(u"exe="_s + operation.wireGuardExe);
    log(u"cfg="_s + operation.configPath);
    // Grants come before the existence check. A file the grants could not reach still fails here
    // with "Config not found".
    co_await prepareConfigForService(operation.configPath);
    if (!windowsFileExists(operation.configPath)) {
        log(u"ERROR: configPath does not exist"_s);
        co_return VpnBackendResult::failure(u"Config not found: "_s + operation.configPath);
    }

    // Refuses before anything is stopped or installed, so a running tunnel from another VPN is
    // never disturbed.
    const WireGuardRuntimeStatus preflight = co_await WireGuardRuntimeStatus::query(operation.configPath, operation.wireGuardExe);
    log(u"preflight(connect) "_s + preflight.describe());
    if (preflight.hasCompetingTunnel()) {
        log(u"=== CONNECT BLOCKED: competing VPN active :: "_s + preflight.competingTunnelsLabel());
        co_return VpnBackendResult::failure(competingTunnelMessage(preflight.competingTunnelsLabel()));
    }

    // This one query feeds both paths. When elevated, exit code 0 means the service exists and
    // must be removed before reinstalling. When not elevated, RUNNING means the service task will
    // replace a live tunnel.
    const ProcessResult initial = co_await _runSc(u"queryex"_s);
    log(commandLogText(u"queryex(initial)"_s, initial));
    const bool elevated = co_await isAdmin();
    log(u"isAdmin="_s + logFlag(elevated));
    // Recorded before installing, so a handshake made while the service was still starting still
    // counts in _verifyConnect.
    operation.installStarted = operation.clock->now();
    if (!elevated) {
        // nullopt means the service accepted the request, and the flow goes on to the running wait
        // like the direct path.
        if (auto refused = co_await _installThroughService(operation, _reportsRunning(initial))) co_return *refused;
    } else {
        co_await _installDirectly(operation, initial.exitCode == 0);
    }

    // A service that never reached RUNNING is removed again, so no half-started tunnel is left
    // behind. A running but unconfirmed tunnel is kept instead; see _verifyConnect.
    if (!co_await waitRunning(operation.clock, kRunningChecks)) {
        log(u"=== CONNECT FAIL: not RUNNING after wait ==="_s);
        co_await _removeAfterFailedStart(operation);
        co_return VpnBackendResult::failure(kNotRunningMessage);
    }
    co_return co_await _verifyConnect(std::move(operation));
}

// Through VantrelService; a result only when the service refused or could not be reached.
// The adapter of a stopped tunnel may still be going away, so the install waits for it; the
// adapter of a running tunnel (a dead one being mended) goes only when the service's task
// replaces that tunnel, so waiting for it first would only hold the mending up.
QCoro::Task<std::optional<VpnBackendResult>> WireGuardWindowsBackend::_installThroughService(Operation operation,
                                                                                             bool replacesRunningTunnel) {
    if (replacesRunningTunnel) {
        log(u"scheduled adapter cleanup before install skipped: the service replaces the running tunnel"_s);
    } else {
        // The clean-up call only logs that it skipped. The wait that follows can fail; that is
        // only logged and never stops the install.
        log(commandLogText(u"scheduled adapter cleanup before install"_s, _cleanupLingeringAdapter(false)));
        const bool settled = co_await _waitForAdapterCleanup(operation.clock);
        log(u"scheduled adapter cleanup before install settled="_s + logFlag(settled));
    }

    const internal::VantrelSystemServiceClient service;
    // Pinging first means an unreachable service yields the unreachable message without sending a
    // connect.
    const internal::VantrelSystemServiceResponse ping = co_await service.ping();
    log(replyLogText(u"native service ping"_s, ping, ReplyKind::Ping));
    if (!ping.ok) {
        log(u"native service unavailable/failed; scheduled task fallback is disabled"_s);
        co_return VpnBackendResult::failure(_serviceUnreachableMessage());
    }
    const internal::VantrelSystemServiceResponse reply = co_await service.connect();
    log(replyLogText(u"native service connect"_s, reply, ReplyKind::Task));
    if (reply.ok) co_return std::nullopt;
    // Checks run in this order: 409 or exit code 2 means a competing tunnel; a 403 gets the
    // refusal message; anything else is treated as the service being unreachable.
    if (reply.httpStatus == 409 || reply.exitCode == 2) co_return VpnBackendResult::failure(kCompetingByServiceMessage);
    if (const auto refused = _refusedCallerMessage(reply)) co_return VpnBackendResult::failure(*refused);
    log(u"native service unavailable/failed; scheduled task fallback is disabled"_s);
    co_return VpnBackendResult::failure(_serviceUnreachableMessage());
}

// No exit code here stops the sequence: the running wait decides.
QCoro::Task<> WireGuardWindowsBackend::_installDirectly(Operation operation, bool serviceExisted) {
    const QString tunnel = QString::fromLatin1(product::kTunnelName);
    // serviceExisted comes from the initial query's exit code being 0. The sequence is stop, a 700
    // ms pause, then uninstall, before the new install.
    if (serviceExisted) {
        log(commandLogText(u"sc stop before reinstall"_s, co_await _runSc(u"stop"_s)));
        co_await operation.clock->sleep(700ms);
        log(commandLogText(u"wireguard uninstall before reinstall"_s,
                           co_await _runWireGuard(operation.wireGuardExe, u"/uninstalltunnelservice"_s, tunnel)));
    }
    log(commandLogText(u"adapter cleanup before install"_s, _cleanupLingeringAdapter(true)));
    // The wait is at most 16 checks about 350 ms apart. A false result is only logged.
    const bool settled = co_await _waitForAdapterCleanup(operation.clock);
    log(u"adapter cleanup before install settled="_s + logFlag(settled));
    log(commandLogText(u"wireguard install"_s,
                       co_await _runWireGuard(operation.wireGuardExe, u"/installtunnelservice"_s, operation.configPath)));
    // Demand start is set after every install, so the tunnel does not come back at boot unless the
    // user asks for it.
    log(commandLogText(u"sc config demand"_s, co_await _setTunnelServiceManualStart()));
    log(commandLogText(u"sc start"_s, co_await _runSc(u"start"_s)));
}

QCoro::Task<> WireGuardWindowsBackend::_removeAfterFailedStart(Operation operation) {
    // Checks elevation again rather than reusing the earlier answer. When not elevated, the
    // service is asked to disconnect, and a failed reply is only logged.
    if (co_await isAdmin()) {
        const ProcessResult removed =
            co_await _runWireGuard(operation.wireGuardExe, u"/uninstalltunnelservice"_s, QString::fromLatin1(product::kTunnelName));
        log(commandLogText(u"wireguard uninstall after failed start"_s, removed));
        co_return;
    }
    const internal::VantrelSystemServiceResponse reply = co_await internal::VantrelSystemServiceClient().disconnect();
    log(replyLogText(u"native service uninstall after failed start"_s, reply, ReplyKind::Task));
    if (!reply.ok) log(u"native service uninstall after failed start did not complete"_s);
}

// A tunnel that runs but is not confirmed stays as it is: the user may still look at it.
QCoro::Task<VpnBackendResult> WireGuardWindowsBackend::_verifyConnect(Operation operation) {
    // upSince is when RUNNING was confirmed, and the 15 s deadline counts from it. The service's
    // handshake age is compared instead with the time since installStarted.
    const std::chrono::milliseconds upSince = operation.clock->now();
    bool watchUnavailableTold = false;
    for (int i = 0; i < kVerifyRounds; ++i) {
        const WireGuardRuntimeStatus status = co_await WireGuardRuntimeStatus::query(operation.configPath, operation.wireGuardExe);
        log(u"verify(connect)["_s + QString::number(i) + u"] "_s + status.describe());
        if (status.isReallyConnected()) {
            log(u"=== CONNECT OK ==="_s);
            co_return VpnBackendResult::success();
        }
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(operation.clock->now() - upSince);
        const auto installed = std::chrono::duration_cast<std::chrono::seconds>(operation.clock->now() - operation.installStarted);
        const std::optional<TunnelHealth> seen = co_await internal::VantrelSystemServiceClient().health();
        // The handshake must be no older than the time since install began. For example, 20 s
        // after installStarted, a handshake 12 s old confirms the tunnel, while one 25 s old
        // predates this install and does not.
        if (seen && seen->handshakeWithin(installed.count())) {
            log(u"verify(connect) handshake seen by the service age="_s + QString::number(*seen->handshakeAgeSeconds) + u"s"_s);
            log(u"=== CONNECT OK ==="_s);
            co_return VpnBackendResult::success();
        }
        // The deadline applies only while the service gives a reading. For example, with a reading
        // but no handshake, the round at which waited reaches 15 s fails.
        if (seen && waited >= kHandshakeDeadline) {
            log(u"=== CONNECT FAIL: no handshake within %1 s of the tunnel's start :: "_s.arg(kHandshakeDeadline.count()) +
                status.describe());
            co_return VpnBackendResult::failure(kNotConfirmedMessage);
        }
        // Logged once. Without a reading, the rounds go on until all 35 are spent.
        if (!seen && !watchUnavailableTold) {
            log(u"verify(connect) the service's tunnel reading is unavailable; the status checks decide"_s);
            watchUnavailableTold = true;
        }
        // Each round that does not end reports the seconds since RUNNING to the caller's callback,
        // then waits 1 s.
        if (operation.waiting) operation.waiting(waited);
        co_await operation.clock->sleep(1000ms);
    }
    // One last status query after the final round, used only for the failure log.
    const WireGuardRuntimeStatus last = co_await WireGuardRuntimeStatus::query(operation.configPath, operation.wireGuardExe);
    log(u"=== CONNECT FAIL: real tunnel not confirmed :: "_s + last.describe());
    co_return VpnBackendResult::failure(kNotConfirmedMessage);
}

}  // namespace vantrel
