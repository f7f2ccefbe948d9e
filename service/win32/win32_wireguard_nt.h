#pragma once
// The managed tunnel's adapter on WireGuardNT, the kernel driver WireGuard for Windows runs
// tunnels on since version 0.5: the adapter is found among the present network devices by
// the name the driver gives it (a device property of its own), and its configuration is
// read with the driver's "get" request on the adapter's device interface, as wg.exe does.
// Only administrators and the system may send that request; the service may.

#include <optional>
#include <string>

namespace vantrel::service {

// The driver's answer for the adapter named `tunnelName`; none when there is no such
// adapter or it cannot be read.
std::optional<std::string> readWireGuardNtAdapter(const std::string &tunnelName);

}  // namespace vantrel::service
