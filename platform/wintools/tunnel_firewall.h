#pragma once
// The firewall that the tunnel service of WireGuard for Windows raises for a configuration
// that claims everything (tunnelClaimsEverything), done with nftables in the caller's network
// namespace. Outside the tunnel only the tunnel's own encrypted packets to and from its
// endpoint, loopback, DHCPv4, DHCPv6 and neighbour discovery pass; port 53 reaches only the
// configuration's DNS servers, through the tunnel as well; everything else is dropped, in
// both directions, IPv4 and IPv6. Each tunnel has one table of its own (`inet vantrel_<name>`),
// replaced and removed in one nftables transaction each. The machine's own network namespace
// is never touched: raising refuses there, dropping does nothing.

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::wintools {

struct TunnelFirewall {
    QString interfaceName;
    QStringList endpoints;   // the peer's endpoint as resolved: "192.0.2.1:51820", "[2001:db8::1]:51820"
    QStringList dnsServers;  // IPv4 and IPv6 addresses
};

QString tunnelFirewallTable(const QString &interfaceName);
// The nftables script that replaces the tunnel's table with the one for `firewall`.
QString tunnelFirewallScript(const TunnelFirewall &firewall);

// Why no firewall can be raised here (the machine's own namespace, no nft); none when one can.
std::optional<QString> tunnelFirewallUnavailable();
// Raised, or why not.
std::optional<QString> raiseTunnelFirewall(const TunnelFirewall &firewall);
// The tunnel's table removed, whether or not it exists.
void dropTunnelFirewall(const QString &interfaceName);

}  // namespace vantrel::wintools
