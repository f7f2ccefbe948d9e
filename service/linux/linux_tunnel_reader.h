#pragma once
// The managed tunnel's counters on Linux: one "get=1" over wireguard-go's control socket
// (<run dir>/CorlixDev1.sock, the run directory /var/run/wireguard, or the one named by
// VANTREL_WIREGUARD_RUN_DIR for tests). The service runs as root, the one user that socket
// admits, in the network and mount namespace of the tunnel.

#include "service/protocol/tunnel_watch.h"

#include <string>

namespace vantrel::service {

// The control socket's path for the tunnel.
std::string wireGuardControlSocket(const std::string &tunnelName);

class LinuxTunnelReader final : public TunnelReader {
public:
    std::optional<TunnelCounters> read() override;
};

}  // namespace vantrel::service
