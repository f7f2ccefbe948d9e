#include "app/servers/vpn_activity.h"

namespace vantrel {

void BackendVpnActivity::beginVpnBusy(const QString &label, const QString &detail) {
    _setVpnBusy(true);
    _setVpnBusyLabel(label);
    _setVpnStatusDetail(detail);
}

void BackendVpnActivity::endVpnBusy() {
    _setVpnBusy(false);
    _setVpnBusyLabel({});
    _setVpnStatusDetail({});
}

QCoro::Task<bool> BackendVpnActivity::vpnEnabled() {
    if (!_context.vpnBackend) co_return false;
    const bool connected = co_await _context.vpnBackend->isConnected();
    co_return connected;
}

QCoro::Task<> BackendVpnActivity::_syncVpnStatus() {
    co_await _context.refreshTunnelState();
}

}  // namespace vantrel
