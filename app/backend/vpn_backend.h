#pragma once
// The app's view of the tunnel: bring it up, take it down, tell whether it really carries
// traffic, and how it is doing as the privileged service sees it. WireGuardWindowsBackend
// is the one implementation.

#include "app/backend/tunnel_health.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

struct VpnBackendResult {
    bool ok = false;
    std::optional<QString> message;  // shown to the user as it stands; absent on success

    static VpnBackendResult success() { return {true, std::nullopt}; }
    static VpnBackendResult failure(QString text) { return {false, std::move(text)}; }
};

// Told while a connect waits for the first handshake once its tunnel runs: how long it has
// waited so far. Called on the UI thread; it must not assume its caller still exists.
using HandshakeWait = std::function<void(std::chrono::seconds waited)>;

class VpnBackend {
public:
    virtual ~VpnBackend() = default;

    virtual QCoro::Task<VpnBackendResult> connect(QString configPath, HandshakeWait waiting) = 0;
    QCoro::Task<VpnBackendResult> connect(QString configPath) { return connect(std::move(configPath), {}); }
    virtual QCoro::Task<VpnBackendResult> disconnect() = 0;
    // Any failure answers false.
    virtual QCoro::Task<bool> isConnected() = 0;
    // The tunnel as the privileged service judges it; none when it cannot tell.
    virtual QCoro::Task<std::optional<TunnelHealth>> tunnelHealth() = 0;
    // Lets the installed tunnel start with the system (and so come back after a restart),
    // or only on demand again; on demand needs no installed tunnel.
    virtual QCoro::Task<VpnBackendResult> keepTunnelAcrossRestarts(bool keep) = 0;

    // The WireGuard for Windows backend for the app's tunnel, wireguard.exe resolved now.
    static std::unique_ptr<VpnBackend> createDefault();
};

}  // namespace vantrel
