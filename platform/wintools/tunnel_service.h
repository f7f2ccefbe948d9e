#pragma once
// The WireGuard tunnel services of the stand-in service control manager: a service's
// record names its configuration and interface; starting it brings the tunnel up from that
// configuration and keeps the daemon's process id and bypass routes in the record,
// stopping takes exactly that down again. `sc start|stop` and `wireguard.exe
// /installtunnelservice|/uninstalltunnelservice` share these.

#include "platform/host/service_record.h"

#include <QString>

#include <optional>

namespace vantrel::wintools {

// "WireGuardTunnel$" + the tunnel name.
QString tunnelServiceName(const QString &tunnelName);

// Brings the tunnel of `record` up and writes the record with its process; the reason on
// failure, with nothing left up and the record as it was.
std::optional<QString> startTunnelService(host::ServiceRecord &record);

// Takes the tunnel down and writes the record without a process.
void stopTunnelService(host::ServiceRecord &record);

}  // namespace vantrel::wintools
