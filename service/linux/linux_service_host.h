#pragma once
// The Linux host of VantrelService: the same protocol and log lines as on Windows, with the
// token file and backend log on the mapped drive C:, the task script started with
// posix_spawn, the tunnel service's state taken from the `sc` stand-in's record, and the
// tunnel's counters from wireguard-go's control socket (linux_tunnel_reader.h), and the
// shared files looked at and removed without following a link below the data directory.

#include "service/linux/linux_tunnel_reader.h"
#include "service/protocol/local_protocol.h"
#include "service/protocol/tunnel_watch.h"

#include <string>

namespace vantrel::service {

// Appends one service line to the mapped backend log; failures are ignored.
void appendServiceLog(const std::string &message);

// The tunnelState name of the tunnel service as the stand-in service manager sees it.
std::string linuxTunnelState();

class LinuxServiceHost final : public ServiceActions {
public:
    explicit LinuxServiceHost(std::string taskScriptPath);

    const std::string &taskScriptPath() const { return _taskScriptPath; }
    TunnelWatch &tunnelWatch() { return _watch; }

    std::optional<std::string> serviceToken() override;
    std::string tunnelState() override;
    TunnelHealthReport tunnelHealth() override;
    int runTask(const std::string &action, int timeoutMs) override;
    void log(const std::string &message) override;
    std::optional<SharedFileFacts> sharedFile(const std::string &windowsPath) override;
    bool removeSharedFile(const std::string &windowsPath) override;

private:
    std::string _taskScriptPath;
    LinuxTunnelReader _reader;
    TunnelWatch _watch{_reader};
};

}  // namespace vantrel::service
