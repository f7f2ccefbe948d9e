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
    QString kind;       // link kind of `ip -d`: "tun", "wireguard", "veth", ... (empty for plain devices)
    QStringList flags;  // "UP", "LOWER_UP", ...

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

// How this namespace reaches `address` now (`ip route get`): the gateway (empty when the
// address is on a directly attached network) and the device.
struct HostPath {
    QString gateway;
    QString device;
};
std::optional<HostPath> currentPathTo(const QString &address);

// Whether `device` has an IP address, and a default route (IPv4 or IPv6), in this namespace.
bool linkHasAddress(const QString &device);
bool linkHasDefaultRoute(const QString &device);

}  // namespace vantrel::wintools
