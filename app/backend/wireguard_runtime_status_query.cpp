// WireGuardRuntimeStatus::query: five child processes, strictly one after another. sc and
// wg.exe are started through the command interpreter so bare names are found on the search
// path; PowerShell is started directly, its multi-line scripts as one argument.
// Every failure folds into a default; nothing here reports an error.

#include "app/backend/leak_protection_rule.h"
#include "app/backend/runtime_status_scripts.h"
#include "app/backend/script_placeholders.h"
#include "app/backend/wireguard_dump_parser.h"
#include "app/backend/wireguard_runtime_status.h"
#include "platform/process_runner.h"
#include "platform/windows_files.h"
#include "platform/windows_path.h"

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

const QStringList kInstalledWgLocations{u"C:\\Program Files\\WireGuard\\wg.exe"_s, u"C:\\Program Files (x86)\\WireGuard\\wg.exe"_s};

ProcessRequest serviceQuery() {
    return ProcessRequest::viaShell(u"sc"_s, {u"query"_s, QString::fromLatin1(product::kTunnelServiceName)});
}

// Started directly: the command interpreter would cut the script at its first line break.
ProcessRequest powerShellCommand(const QString &script) {
    return ProcessRequest::direct(u"powershell"_s, {u"-NoProfile"_s, u"-Command"_s, script});
}

ProcessRequest dumpCommand(const QString &wgExe) {
    return ProcessRequest::viaShell(wgExe, {u"show"_s, QString::fromLatin1(product::kTunnelName), u"dump"_s});
}

QString adapterScript() {
    return vantrelFillScriptPlaceholder(QString::fromUtf8(runtime_scripts::kAdapterScript),
                                        QString::fromLatin1(runtime_scripts::kTunnelPlaceholder),
                                        QString::fromLatin1(product::kTunnelName));
}

QString serviceScript() {
    return vantrelFillScriptPlaceholder(QString::fromUtf8(runtime_scripts::kServiceScript),
                                        QString::fromLatin1(runtime_scripts::kServicePlaceholder),
                                        QString::fromLatin1(product::kTunnelServiceName));
}

// Started and ran to its end (with whatever exit code).
bool ranToExit(const ProcessResult &result) {
    return result.started && result.errorText.isEmpty() && !result.timedOut && !result.crashed;
}

QString serviceStateFrom(const ProcessResult &result) {
    if (!ranToExit(result)) return u"unknown"_s;
    if (result.exitCode != 0) return u"not_installed"_s;
    if (result.standardOutput.contains(u"RUNNING"_s)) return u"running"_s;
    if (result.standardOutput.contains(u"STOPPED"_s)) return u"stopped"_s;
    return u"unknown"_s;
}

// Trimmed non-empty lines of a successful run; empty for anything else.
QStringList outputLines(const ProcessResult &result) {
    QStringList lines;
    if (!ranToExit(result) || result.exitCode != 0) return lines;
    for (const QString &line : result.standardOutput.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) lines << trimmed;
    }
    return lines;
}

// wg.exe beside the resolved wireguard.exe, else in the usual install folders, else from the path.
QString locateWgExe(const QString &wireGuardExePath) {
    if (!wireGuardExePath.trimmed().isEmpty() && wireGuardExePath.toLower().endsWith(u"\\wireguard.exe"_s)) {
        const QString beside = windowsJoin(windowsParent(wireGuardExePath), u"wg.exe"_s);
        if (windowsFileExists(beside)) return beside;
    }
    for (const QString &candidate : kInstalledWgLocations) {
        if (windowsFileExists(candidate)) return candidate;
    }
    return u"wg.exe"_s;
}

WireGuardDumpReading dumpReadingFrom(const ProcessResult &result) {
    if (!ranToExit(result) || result.exitCode != 0) return {};
    const QString combined = (result.standardOutput + u'\n' + result.standardError).trimmed();
    return parseWireGuardDump(combined, QString::fromLatin1(product::kTunnelName));
}

// The runner's errors count as a failed command.
QCoro::Task<ProcessResult> runQuietly(ProcessRequest request) {
    try {
        co_return co_await ProcessRunner::current().run(std::move(request));
    } catch (...) {
        co_return ProcessResult::notStarted(u"could not run"_s);
    }
}

void readConfig(WireGuardRuntimeStatus &status, const QString &configPath) {
    if (!windowsFileExists(configPath)) return;
    const auto bytes = readWindowsFile(configPath);
    if (!bytes) return;
    const QString text = QString::fromUtf8(*bytes);
    status.configEndpoint = vantrelConfigFieldValue(text, u"Endpoint"_s);
    status.mode = vantrelTunnelModeOf(text);
    status.configBlocksUntunnelled = vantrelConfigBlocksUntunnelled(text);
}

void takeDump(WireGuardRuntimeStatus &status, const WireGuardDumpReading &reading) {
    status.interfacePresent = reading.interfacePresent;
    status.runtimeEndpoint = reading.runtimeEndpoint;
    status.latestHandshake = reading.latestHandshake;
    status.rxBytes = reading.rxBytes;
    status.txBytes = reading.txBytes;
}

}  // namespace

QCoro::Task<WireGuardRuntimeStatus> WireGuardRuntimeStatus::query(QString configPath, QString wireGuardExePath) {
    WireGuardRuntimeStatus status;
    status.serviceState = serviceStateFrom(co_await runQuietly(serviceQuery()));
    readConfig(status, configPath);
    status.otherInterfaces = outputLines(co_await runQuietly(powerShellCommand(adapterScript())));
    status.otherServices = outputLines(co_await runQuietly(powerShellCommand(serviceScript())));
    const QStringList routeLines = outputLines(co_await runQuietly(powerShellCommand(QString::fromUtf8(runtime_scripts::kRouteScript))));
    if (!routeLines.isEmpty()) status.primaryRouteAlias = routeLines.first();
    takeDump(status, dumpReadingFrom(co_await runQuietly(dumpCommand(locateWgExe(wireGuardExePath)))));
    co_return status;
}

}  // namespace vantrel
