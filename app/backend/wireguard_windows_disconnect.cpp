// Disconnect: stop and remove the tunnel service (directly when elevated, else through
// VantrelService), wait for it to be gone, then for the adapter and its default route.

#include "app/backend/backend_log.h"
#include "app/backend/vantrel_system_service_client.h"
#include "app/backend/wireguard_windows_backend.h"
#include "app/foundation/client_log.h"
#include "app/foundation/operation.h"
#include "platform/product_constants.h"

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// 40 checks of about 250 ms (roughly 10 s) before the retry, then 20 more (roughly 5 s) after it.
constexpr int kStoppedChecks = 40;
constexpr int kStoppedChecksAfterRetry = 20;

const QString kServiceUnavailableLine = u"native service unavailable/failed for disconnect; scheduled task fallback is disabled"_s;
const QString kStillRunningMessage = u"Service still RUNNING after stop/uninstall retry. See backend.log"_s;
const QString kAdapterLeftMessage =
    u"CorlixDev1 всё ещё держит адаптер или маршрут после отключения. Закрой приложение, разреши UAC и повтори. См. backend.log."_s;

}  // namespace

QCoro::Task<VpnBackendResult> WireGuardWindowsBackend::disconnect() {
    // The snapshot is taken before the first suspension. A thrown error becomes a logged failure
    // with its text.
    const Caught<VpnBackendResult> result = co_await catching(_disconnectSteps(_snapshot()));
    if (result) co_return *result.value;
    const QString text = errorText(result.error);
    log(u"EXCEPTION: "_s + text);
    co_return VpnBackendResult::failure(u"Disconnect error: "_s + text + u" (see backend.log)"_s);
}

// The order is: remove the service, wait until it is stopped, retry the uninstall once, then wait
// for the adapter. Success needs both the stopped service and the adapter checks.
QCoro::Task<VpnBackendResult> WireGuardWindowsBackend::_disconnectSteps(Operation operation) {
    log(u"=== DISCONNECT requested ==="_s);
    log(u"service="_s + _serviceName());
    const bool elevated = co_await isAdmin();
    log(u"isAdmin="_s + logFlag(elevated));
    if (!elevated) {
        if (auto refused = co_await _removeThroughService()) co_return *refused;
    } else {
        co_await _removeDirectly(operation);
    }

    if (!co_await waitStopped(operation.clock, kStoppedChecks)) {
        log(u"disconnect stalled, retrying WireGuard uninstall without taskkill"_s);
        // Only logs the service's process id; nothing is ended. The uninstall retry then calls
        // wireguard.exe directly, whatever the elevation.
        co_await _forceKillServicePid();
        const ProcessResult retried =
            co_await _runWireGuard(operation.wireGuardExe, u"/uninstalltunnelservice"_s, QString::fromLatin1(product::kTunnelName));
        log(commandLogText(u"wireguard uninstall retry"_s, retried));
        if (!co_await waitStopped(operation.clock, kStoppedChecksAfterRetry)) {
            log(u"=== DISCONNECT FAIL: still RUNNING after safe retry ==="_s);
            co_return VpnBackendResult::failure(kStillRunningMessage);
        }
    }

    // A stopped service is not enough. Success also needs the adapter script to report the
    // adapter, its route and its addresses gone within its 16 checks.
    if (co_await _waitForAdapterCleanup(operation.clock)) {
        log(u"=== DISCONNECT OK ==="_s);
        co_return VpnBackendResult::success();
    }
    log(u"=== DISCONNECT FAIL: adapter/default-route still present ==="_s);
    co_return VpnBackendResult::failure(kAdapterLeftMessage);
}

// Through VantrelService; a result only when the service could not be reached or refused.
QCoro::Task<std::optional<VpnBackendResult>> WireGuardWindowsBackend::_removeThroughService() {
    const internal::VantrelSystemServiceClient service;
    const internal::VantrelSystemServiceResponse ping = co_await service.ping();
    log(replyLogText(u"native service ping(disconnect)"_s, ping, ReplyKind::Ping));
    if (!ping.ok) {
        log(kServiceUnavailableLine);
        co_return VpnBackendResult::failure(_serviceUnreachableMessage());
    }
    const internal::VantrelSystemServiceResponse reply = co_await service.disconnect();
    log(replyLogText(u"native service disconnect"_s, reply, ReplyKind::Task));
    // The refusal is checked before ok, so a 403 gets its specific message; any other failed reply
    // counts as the service being unreachable.
    if (const auto refused = _refusedCallerMessage(reply)) co_return VpnBackendResult::failure(*refused);
    if (!reply.ok) {
        log(kServiceUnavailableLine);
        co_return VpnBackendResult::failure(_serviceUnreachableMessage());
    }
    // The clean-up call only logs that it skipped. The adapter wait in _disconnectSteps decides
    // the outcome.
    log(commandLogText(u"scheduled adapter cleanup"_s, _cleanupLingeringAdapter(false)));
    co_return std::nullopt;
}

QCoro::Task<> WireGuardWindowsBackend::_removeDirectly(Operation operation) {
    // Exit codes are only logged; waitStopped decides whether the removal worked.
    log(commandLogText(u"sc stop"_s, co_await _runSc(u"stop"_s)));
    log(commandLogText(u"wireguard uninstall"_s, co_await _runWireGuard(operation.wireGuardExe, u"/uninstalltunnelservice"_s,
                                                                        QString::fromLatin1(product::kTunnelName))));
    log(commandLogText(u"adapter cleanup"_s, _cleanupLingeringAdapter(true)));
}

}  // namespace vantrel
