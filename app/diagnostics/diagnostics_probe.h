#pragma once
// What the support screen and `vantrelctl report` read of the machine: the device
// identifier, whether the managed configuration and WireGuard are there, whether the process
// runs elevated, and the tunnel's runtime status. Probing never fails outward: anything
// unreadable counts as absent.

#include "app/diagnostics/support_report.h"

#include <QCoroTask>
#include <QString>

namespace vantrel {

struct LocalDiagnostics {
    QString deviceUid;
    QString configPath;
    bool configExists = false;
    QString wireGuardPath;
    bool wireGuardFound = false;
};

struct DiagnosticsProbe {
    // The steps that need no wait, in the screen's order.
    static LocalDiagnostics readLocal();
    // The trimmed content of the shared state directory's device_id.txt; empty on any failure.
    static QString readDeviceUid();
    // The first installed wireguard.exe, else the bare name.
    static QString _resolveWireGuardExe();
    // "whoami /groups" exits with 0 and its output names the high or system integrity level.
    // Unlike the start-up's elevation test, it looks at the exit code and standard output only.
    static QCoro::Task<bool> _isAdminWindows();
    // Everything at once, for front ends without a screen.
    static QCoro::Task<SupportReportFacts> gather(QString email);
};

}  // namespace vantrel
