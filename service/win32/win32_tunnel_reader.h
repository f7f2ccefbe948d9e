#pragma once
// The managed tunnel's counters on Windows, from where WireGuard for Windows keeps them:
// - on the WireGuardNT driver (its default since 0.5), the driver's "get" request on the
//   tunnel's adapter (win32_wireguard_nt.h);
// - on its userspace implementation (wireguard-go: versions before 0.4, or with
//   UseUserspaceImplementation set), one "get=1" of WireGuard's configuration protocol over
//   the tunnel's pipe, \\.\pipe\ProtectedPrefix\Administrators\WireGuard\CorlixDev1. Only
//   administrators (and the system) may create a pipe under that prefix, so what answers
//   there is WireGuard's tunnel service.
// Neither: none (the service then answers "unknown" while the tunnel service runs).

#include "service/protocol/tunnel_watch.h"

#include <string>

namespace vantrel::service {

std::wstring wireGuardPipeName(const std::string &tunnelName);

class Win32TunnelReader final : public TunnelReader {
public:
    std::optional<TunnelCounters> read() override;
};

}  // namespace vantrel::service
