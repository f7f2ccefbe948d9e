#pragma once
// What the tunnel service of WireGuard for Windows does to the network, done with Linux
// means in the caller's network namespace: a wireguard-go interface named after the
// tunnel, configured with `wg setconf`, its addresses, MTU, routes for AllowedIPs, a host
// route that keeps each endpoint outside the tunnel, its DNS (tunnel_dns.h), and for a
// configuration that claims everything the firewall that blocks the rest
// (tunnel_firewall.h). Bringing up either completes or leaves nothing behind.
//
// The firewall and DNS outlive no tunnel: the tunnel service process removes them when it
// ends (stopped, or wireguard-go gone), taking down removes them, and so does the next
// bring-up, for a service process that was killed outright.

#include "platform/wintools/tunnel_config.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::wintools {

struct RunningTunnel {
    long processId = 0;                     // the tunnel service process (wireguard-go is its child)
    std::vector<std::string> bypassRoutes;  // host routes added outside the tunnel
};

// The interface up and configured, or the reason it is not (nothing left half up).
std::optional<QString> bringTunnelUp(const QString &interfaceName, const TunnelConfig &config, RunningTunnel *running);

// Ends the service process (only when the process id is still one), removes the
// interface, the bypass routes, the firewall and DNS. Whatever is already gone is skipped.
void takeTunnelDown(const QString &interfaceName, const RunningTunnel &running);

// The tunnel's firewall and DNS, whether or not they are there.
void removeTunnelFirewallAndDns(const QString &interfaceName);

}  // namespace vantrel::wintools
