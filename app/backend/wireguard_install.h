#pragma once
// Whether WireGuard for Windows is installed, and its installation on request: through
// winget, elevated by the system's consent prompt, or, without winget, WireGuard's own
// installation page in the browser. Nothing here throws: every outcome is a state or a
// result with a Russian message.

#include <QCoroTask>
#include <QString>

namespace vantrel {

struct WireGuardInstallState {
    bool installed = false;  // wireguard.exe was found at a full path
    bool wingetAvailable = false;

    bool operator==(const WireGuardInstallState &) const = default;
};

struct WireGuardInstallResult {
    bool ok = false;
    QString message;  // shown to the user as a toast

    bool operator==(const WireGuardInstallResult &) const = default;
};

// The first installed wireguard.exe (the backend's search), else the bare name.
QString resolveWireGuardExePathShared();
// "winget --version" through the command interpreter ends with exit code 0.
QCoro::Task<bool> isWingetAvailable();
QCoro::Task<WireGuardInstallState> probeWireGuardInstall();
// Only the probe after the installation decides; winget's exit code is not looked at.
QCoro::Task<WireGuardInstallResult> installWireGuardForWindows();
// Opens the page in the browser without waiting for it; failures are ignored.
QCoro::Task<> openWireGuardInstallPage();

}  // namespace vantrel
