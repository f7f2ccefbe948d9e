#pragma once
// The app's view of the tunnel: bring it up, take it down, tell whether it really carries
// traffic. WireGuardWindowsBackend is the one implementation.

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

struct VpnBackendResult {
    bool ok = false;
    std::optional<QString> message;  // shown to the user as it stands; absent on success

    static VpnBackendResult success() { return {true, std::nullopt}; }
    static VpnBackendResult failure(QString text) { return {false, std::move(text)}; }
};

class VpnBackend {
public:
    virtual ~VpnBackend() = default;

    virtual QCoro::Task<VpnBackendResult> connect(QString configPath) = 0;
    virtual QCoro::Task<VpnBackendResult> disconnect() = 0;
    // Any failure answers false.
    virtual QCoro::Task<bool> isConnected() = 0;
    // Lets the installed tunnel start with the system (and so come back after a restart),
    // or only on demand again; on demand needs no installed tunnel.
    virtual QCoro::Task<VpnBackendResult> keepTunnelAcrossRestarts(bool keep) = 0;

    // The WireGuard for Windows backend for the app's tunnel, wireguard.exe resolved now.
    static std::unique_ptr<VpnBackend> createDefault();
};

}  // namespace vantrel
