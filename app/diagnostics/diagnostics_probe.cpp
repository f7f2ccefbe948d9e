/*
 * Reads the machine's state for the support screen and the command-line report, and turns every
 * failure into an absent or false value instead of an error. readLocal does the part that needs no
 * waiting: the device identifier, the managed configuration path and its presence, and the
 * WireGuard executable. The elevation test and the runtime status query must be awaited. gather
 * chains all of these into one SupportReportFacts, while the page state runs the same steps itself
 * so it can show the local part before the waits end.
 */
#include "app/diagnostics/diagnostics_probe.h"

#include "app/backend/wireguard_windows_backend.h"
#include "app/foundation/process_elevation.h"
#include "app/state/corlix_local_paths.h"
#include "platform/windows_files.h"

namespace vantrel {

using namespace Qt::StringLiterals;

LocalDiagnostics DiagnosticsProbe::readLocal() {
    LocalDiagnostics local;
    local.deviceUid = readDeviceUid();
    local.configPath = kCorlixManagedConfigPath;
    local.configExists = windowsFileExists(local.configPath);
    local.wireGuardPath = _resolveWireGuardExe();
    // The bare fallback name counts as found: the screen reports, it does not install.
    local.wireGuardFound = windowsFileExists(local.wireGuardPath) || local.wireGuardPath.toLower() == u"wireguard.exe"_s;
    return local;
}

QString DiagnosticsProbe::readDeviceUid() {
    try {
        // A missing file gives no content and so an empty identifier; an exception, for example
        // from resolving the shared directory, also yields empty.
        const std::optional<QByteArray> content = readWindowsFile(CorlixLocalPaths::sharedStateDirSync() + u"\\device_id.txt"_s);
        return content ? QString::fromUtf8(*content).trimmed() : QString();
    } catch (...) {
        return {};
    }
}

QString DiagnosticsProbe::_resolveWireGuardExe() {
    return WireGuardWindowsBackend::_resolveWireGuardExe();
}

QCoro::Task<bool> DiagnosticsProbe::_isAdminWindows() {
    try {
        const ProcessResult result = co_await runWhoamiGroups();
        // Every way the command can fail (not started, timed out, crashed or a non-zero exit)
        // counts as not elevated.
        if (!result.started || result.timedOut || result.crashed || result.exitCode != 0) co_return false;
        co_return namesElevatedIntegrityLevel(result.standardOutput);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<SupportReportFacts> DiagnosticsProbe::gather(QString email) {
    const LocalDiagnostics local = readLocal();
    // admin and runtimeStatus start at their no-data values and are filled by the two awaits, in
    // that order.
    SupportReportFacts facts{email, local.deviceUid, local.configExists, local.wireGuardFound, false, std::nullopt};
    facts.admin = co_await _isAdminWindows();
    facts.runtimeStatus = co_await WireGuardRuntimeStatus::query(local.configPath, local.wireGuardPath);
    co_return facts;
}

}  // namespace vantrel
