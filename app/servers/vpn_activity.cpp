#include "app/servers/vpn_activity.h"

namespace vantrel {

// The texts first, so whoever watches the flag reads them with it.
void BackendVpnActivity::beginVpnBusy(const QString &label, const QString &detail) {
    _setVpnBusyLabel(label);
    _setVpnStatusDetail(detail);
    _setVpnBusy(true);
}

void BackendVpnActivity::endVpnBusy() {
    _setVpnBusyLabel({});
    _setVpnStatusDetail({});
    _setVpnBusy(false);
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
