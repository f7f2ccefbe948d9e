#pragma once
// The Windows host's side of the protocol: the token file, the tunnel service's state from
// the service control manager, the tunnel's counters from WireGuard's pipe
// (win32_tunnel_reader.h), the task runner, the service's log lines and the files of the
// shared directories.

#include "service/protocol/local_protocol.h"
#include "service/protocol/tunnel_watch.h"
#include "service/win32/win32_tunnel_reader.h"

#include <string>

namespace vantrel::service {

// Appends one service line to C:\ProgramData\Corlix\backend.log; failures are ignored.
void appendServiceLog(const std::string &message);

// The tunnelState name of WireGuardTunnel$CorlixDev1, every handle closed before returning.
std::string win32TunnelState();

class Win32ServiceHost final : public ServiceActions {
public:
    explicit Win32ServiceHost(std::wstring taskScriptPath);

    const std::wstring &taskScriptPath() const { return _taskScriptPath; }
    TunnelWatch &tunnelWatch() { return _watch; }

    std::optional<std::string> serviceToken() override;
    std::string tunnelState() override;
    TunnelHealthReport tunnelHealth() override;
    int runTask(const std::string &action, int timeoutMs) override;
    void log(const std::string &message) override;
    std::optional<SharedFileFacts> sharedFile(const std::string &windowsPath) override;
    bool removeSharedFile(const std::string &windowsPath) override;

private:
    std::wstring _taskScriptPath;
    Win32TunnelReader _reader;
    TunnelWatch _watch{_reader};
};

}  // namespace vantrel::service
