#pragma once
// What the Windows networking cmdlets report, asked of Linux with `ip` in the caller's
// network namespace.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::wintools {

struct HostLink {
    QString name;
    QString kind;        // link kind of `ip -d`: "tun", "wireguard", "veth", ... (empty for plain devices)
    QStringList flags;   // "UP", "LOWER_UP", ...

    // What Get-NetAdapter would call the adapter: WireGuard and wireguard-go (Wintun on
    // Windows) tunnels get the descriptions WireGuard for Windows gives its adapters.
    QString description() const;
    // Status "Up": administratively up with a carrier.
    bool isUp() const;
};

// Every link of this namespace; empty when `ip` fails.
QList<HostLink> hostLinks();

// The interface of the IPv4 default route with the lowest metric, if there is one.
std::optional<QString> bestDefaultRouteInterface();

}  // namespace vantrel::wintools
