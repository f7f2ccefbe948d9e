#pragma once
// The Linux stand-in for the Windows service control manager keeps one small record per
// installed service. The `sc` and `wireguard.exe` stand-ins write it; `sc` and the Linux
// host of VantrelService read it. A service is RUNNING while its record exists and the
// network interface it drives is up in the caller's network namespace, STOPPED while the
// record exists and the interface is down, and does not exist without a record.
//
// Records live in "C:\Windows\System32\config\vantrel-scm" on the mapped drive, one file
// per service named after it with ".service", as "key=value" lines.

#include <optional>
#include <string>
#include <vector>

namespace vantrel::host {

struct ServiceRecord {
    std::string name;                  // e.g. WireGuardTunnel$CorlixDev1
    std::string displayName;           // e.g. WireGuard Tunnel: CorlixDev1
    std::string binaryPath;            // command line the service would run
    std::string configPath;            // Windows path text of the tunnel configuration
    std::string interfaceName;         // network interface the service drives
    std::string startType = "demand";  // "auto", "demand" or "disabled"
    long processId = 0;                // process serving the interface while running, else 0
    // Host routes the service added outside the interface while running (endpoints kept
    // off the tunnel), each "<destination> via <gateway> dev <device>" or "<destination>
    // dev <device>", so that stopping removes exactly those.
    std::vector<std::string> bypassRoutes;
};

enum class ServiceState { NotInstalled, Stopped, Running };

std::string serviceRecordDirectory();
std::string serviceRecordPath(const std::string &serviceName);

std::optional<ServiceRecord> readServiceRecord(const std::string &serviceName);
bool writeServiceRecord(const ServiceRecord &record);
bool removeServiceRecord(const std::string &serviceName);

// Names of every service that has a record, in no particular order.
std::vector<std::string> installedServiceNames();

// True when the interface exists in this network namespace and is administratively up.
bool networkInterfaceIsUp(const std::string &interfaceName);

ServiceState serviceState(const std::string &serviceName);

}  // namespace vantrel::host
