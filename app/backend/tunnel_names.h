#pragma once
// The app's one tunnel and the WireGuard for Windows service that carries it.

namespace vantrel {

inline constexpr char kCorlixTunnelName[] = "CorlixDev1";
inline constexpr char kCorlixTunnelServiceName[] = "WireGuardTunnel$CorlixDev1";

}  // namespace vantrel
