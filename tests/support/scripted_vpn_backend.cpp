/*
 * Each call counts itself in the shared script and answers with the result the script holds.
 * Connect and disconnect also set or clear the script's connected flag when their scripted result
 * is ok, so isConnected follows them. factory hands out backends that share one script and counts
 * each backend it makes.
 */
#include "tests/support/scripted_vpn_backend.h"

#include <stdexcept>

namespace vantrel::test {

QCoro::Task<VpnBackendResult> ScriptedVpnBackend::connect(QString, HandshakeWait) {
    // The local copy of the shared pointer keeps the script alive for the whole coroutine,
    // whatever happens to this backend.
    const auto script = _script;
    ++script->connects;
    if (script->connectResult.ok) script->connected = true;
    co_return script->connectResult;
}

QCoro::Task<VpnBackendResult> ScriptedVpnBackend::disconnect() {
    const auto script = _script;
    ++script->disconnects;
    // The hook runs before the scripted throw and before the answer, so a test can let time pass
    // even in a disconnect that then throws; a throw leaves connected unchanged.
    if (script->duringDisconnect) script->duringDisconnect();
    if (script->throwOnDisconnect) throw std::runtime_error("scripted disconnect failure");
    if (script->disconnectResult.ok) script->connected = false;
    co_return script->disconnectResult;
}

QCoro::Task<bool> ScriptedVpnBackend::isConnected() {
    const auto script = _script;
    co_return script->connected;
}

QCoro::Task<std::optional<TunnelHealth>> ScriptedVpnBackend::tunnelHealth() {
    const auto script = _script;
    co_return script->health;
}

QCoro::Task<VpnBackendResult> ScriptedVpnBackend::keepTunnelAcrossRestarts(bool keep) {
    const auto script = _script;
    script->keepRequests.push_back(keep);
    co_return script->keepResult;
}

std::function<std::unique_ptr<VpnBackend>()> ScriptedVpnBackend::factory(std::shared_ptr<VpnBackendScript> script) {
    // The script is captured by value, so every backend this factory makes points at the same
    // script.
    return [script] {
        ++script->backendsMade;
        return std::make_unique<ScriptedVpnBackend>(script);
    };
}

}  // namespace vantrel::test
