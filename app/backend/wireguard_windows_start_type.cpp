// The tunnel service's start type: automatic keeps the tunnel across a restart of the
// machine, demand leaves it off until the next connect. Directly with sc when elevated,
// else through VantrelService, which runs the same command in its task. What sc or the
// service said goes to backend.log; the user hears one Russian sentence.

#include "app/backend/backend_log.h"
#include "app/backend/vantrel_system_service_client.h"
#include "app/backend/wireguard_windows_backend.h"
#include "app/foundation/client_log.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

constexpr int kServiceDoesNotExist = 1060;

QString startTypeRefused() {
    return u"Служба туннеля не приняла новый тип запуска."_s;
}

}  // namespace

QCoro::Task<VpnBackendResult> WireGuardWindowsBackend::keepTunnelAcrossRestarts(bool keep) {
    const QString type = keep ? u"auto"_s : u"demand"_s;
    log(u"=== START TYPE requested type="_s + type + u" ==="_s);
    const bool elevated = co_await isAdmin();
    log(u"isAdmin="_s + logFlag(elevated));
    if (elevated) {
        const ProcessResult result = co_await _setTunnelServiceStartType(type);
        log(commandLogText(u"sc config "_s + type, result));
        // A tunnel service that is not installed has nothing to start on demand.
        const bool absent = result.exitCode == kServiceDoesNotExist;
        if (result.exitCode == 0 || (!keep && absent)) co_return VpnBackendResult::success();
        co_return VpnBackendResult::failure(startTypeRefused());
    }
    const internal::VantrelSystemServiceClient client;
    const internal::VantrelSystemServiceResponse reply = co_await client.setTunnelStartType(keep);
    log(replyLogText(u"native service start type "_s + type, reply, ReplyKind::Task));
    if (reply.ok) co_return VpnBackendResult::success();
    // An exit code means the task ran and failed; without one the service did not serve us.
    co_return VpnBackendResult::failure(reply.exitCode ? startTypeRefused() : _serviceUnreachableMessage());
}

}  // namespace vantrel
