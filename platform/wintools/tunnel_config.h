#pragma once
// A WireGuard for Windows configuration file, read the way its tunnel service reads it:
// the keys `wg setconf` knows go to the interface, Address, DNS and MTU are applied by the
// service itself, and every other key (wg-quick's Table and hooks, the Windows-only
// IncludedApplications and ExcludedApplications) is ignored.

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::wintools {

struct TunnelConfig {
    QString wgSetconfText;   // [Interface] and [Peer] sections with the keys wg knows only
    QStringList addresses;   // "10.66.0.2/32", "fd00::2/128"
    QStringList dnsServers;  // IP addresses of DNS
    QStringList dnsSearch;   // the other DNS entries: search domains
    std::optional<int> mtu;
    QStringList allowedIps;  // of every peer, in order
    QStringList endpoints;   // "host:port" of every peer that has one
    int peerCount = 0;
};

// Reads the text; a message when it cannot be used at all.
std::optional<TunnelConfig> parseTunnelConfig(const QString &text, QString *error);

// Routes through the tunnel for AllowedIPs: an everything-route becomes its two halves so
// the namespace's own default route stays in place underneath.
QStringList tunnelRoutesFor(const QStringList &allowedIps);

// Host part of "host:port" or "[v6]:port"; the port is what follows the last colon.
QString endpointHost(const QString &endpoint);
QString endpointPort(const QString &endpoint);

// What makes the tunnel service of WireGuard for Windows block everything outside the
// tunnel: exactly one peer, and among its AllowedIPs a whole address space (0.0.0.0/0 or ::/0).
bool tunnelClaimsEverything(const TunnelConfig &config);

}  // namespace vantrel::wintools
