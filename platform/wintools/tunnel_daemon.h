#pragma once
// The process of a running tunnel service, as WireGuard for Windows runs one per tunnel
// (`wireguard.exe /tunnelservice`): it keeps wireguard-go as its child, ends it when the
// service is stopped, and ends itself when wireguard-go goes. wireguard-go's control
// socket is for root only (and any change to its mode closes the device), so the service
// process also answers `wg show <tunnel> dump` for local users on a socket of its own,
// read-only and with the private key hidden. When it ends it removes the tunnel's firewall
// and DNS.

#include <QString>

#include <optional>

namespace vantrel::wintools {

// wireguard-go's control socket and the service's read-only status socket.
QString controlSocketPath(const QString &interfaceName);
QString statusSocketPath(const QString &interfaceName);

// Starts the service process for the interface in a session of its own; it outlives the caller.
std::optional<QString> spawnTunnelDaemon(const QString &interfaceName, long *pid);

// True when `pid` is still a tunnel service process (not a reused process id).
bool isTunnelDaemon(long pid);

// `wireguard /tunnelservice <interface>`: runs until stopped.
int tunnelDaemonMain(const QString &interfaceName);

// The dump as wg prints it, fetched from the status socket; none when there is no service.
std::optional<QByteArray> readTunnelDump(const QString &interfaceName);

}  // namespace vantrel::wintools
