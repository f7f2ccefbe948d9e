#pragma once
// A tunnel backend for screen tests: counts the calls and answers what the script says.
// Every backend a factory makes shares one script, so a test sees the calls of backends the
// code under test made itself.

#include "app/backend/vpn_backend.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantrel::test {

struct VpnBackendScript {
    VpnBackendResult connectResult = VpnBackendResult::success();
    VpnBackendResult disconnectResult = VpnBackendResult::success();
    bool throwOnDisconnect = false;
    // Runs inside each disconnect, before it answers (to let time pass, for example).
    std::function<void()> duringDisconnect;
    bool connected = false;
    std::optional<TunnelHealth> health;
    int backendsMade = 0;
    int disconnects = 0;
    int connects = 0;
    // Each start-type request: true keeps the tunnel across restarts.
    std::vector<bool> keepRequests;
    VpnBackendResult keepResult = VpnBackendResult::success();
};

class ScriptedVpnBackend final : public VpnBackend {
public:
    explicit ScriptedVpnBackend(std::shared_ptr<VpnBackendScript> script) : _script(std::move(script)) {}

    using VpnBackend::connect;
    QCoro::Task<VpnBackendResult> connect(QString configPath, HandshakeWait waiting) override;
    QCoro::Task<VpnBackendResult> disconnect() override;
    QCoro::Task<bool> isConnected() override;
    QCoro::Task<std::optional<TunnelHealth>> tunnelHealth() override;
    QCoro::Task<VpnBackendResult> keepTunnelAcrossRestarts(bool keep) override;

    static std::function<std::unique_ptr<VpnBackend>()> factory(std::shared_ptr<VpnBackendScript> script);

private:
    std::shared_ptr<VpnBackendScript> _script;
};

}  // namespace vantrel::test
