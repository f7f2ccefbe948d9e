/*
 * Implements the service actions for Linux on top of Linux helpers: log lines go to the mapped log
 * path, the token is read from the mapped token file, the tunnel state comes from the service
 * record, task runs go through a fresh LinuxTaskProcess, and shared files are looked up below the
 * native data directory. Windows-style paths from the protocol are checked against the data
 * directory and turned into slash-separated relative paths before any file is touched. Tunnel
 * health comes from the tunnel watch member, which reads through the host's own tunnel reader.
 */
#include "service/linux/linux_service_host.h"

#include "platform/host/drive_map.h"
#include "platform/host/service_record.h"
#include "service/linux/linux_files.h"
#include "service/linux/linux_shared_files.h"
#include "service/linux/linux_task_process.h"
#include "service/protocol/service_log.h"
#include "service/protocol/task_run.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace vantrel::service {
namespace {

// Wall-clock local time split into log fields: tm_year counts from 1900 and tm_mon from 0, and
// nanoseconds become milliseconds, e.g. 123456789 ns gives 123.
LogTime localTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return LogTime{static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                   static_cast<unsigned>(local.tm_mday),        static_cast<unsigned>(local.tm_hour),
                   static_cast<unsigned>(local.tm_min),         static_cast<unsigned>(local.tm_sec),
                   static_cast<unsigned>(now.tv_nsec / 1000000)};
}

// `windowsPath` relative to the data directory, with slashes; none outside it.
std::optional<std::string> belowDataDirectory(const std::string &windowsPath) {
    // The trailing backslash keeps a sibling whose name merely begins with the data directory's
    // name from matching.
    const std::string directory = std::string(product::kDataDirectory) + "\\";
    if (!windowsPath.starts_with(directory)) return std::nullopt;
    std::string relative = windowsPath.substr(directory.size());
    // For example the data directory followed by "\state\prefs.json" becomes "state/prefs.json".
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return relative;
}

std::string nativeDataDirectory() {
    return host::nativePathOf(product::kDataDirectory);
}

}  // namespace

void appendServiceLog(const std::string &message) {
    std::error_code ignored;
    // The error_code overload keeps a failure from throwing; appending is attempted regardless.
    std::filesystem::create_directories(host::nativePathOf(kServiceLogDirectory), ignored);
    appendLogLine(host::nativePathOf(kServiceLogPath), formatServiceLogLine(localTimeNow(), message));
}

std::string linuxTunnelState() {
    // Names returned here are the ones the caller checks compare against ("missing" and "stopped"
    // mean no tunnel runs); any state outside the three listed falls through to "other".
    switch (host::serviceState(kTunnelServiceName)) {
    case host::ServiceState::NotInstalled:
        return "missing";
    case host::ServiceState::Stopped:
        return "stopped";
    case host::ServiceState::Running:
        return "running";
    }
    return "other";
}

LinuxServiceHost::LinuxServiceHost(std::string taskScriptPath) : _taskScriptPath(std::move(taskScriptPath)) {}

std::optional<std::string> LinuxServiceHost::serviceToken() {
    return readServiceTokenFile(host::nativePathOf(kServiceTokenPath));
}

std::string LinuxServiceHost::tunnelState() {
    return linuxTunnelState();
}

TunnelHealthReport LinuxServiceHost::tunnelHealth() {
    return _watch.readNow();
}

int LinuxServiceHost::runTask(const std::string &action, int timeoutMs) {
    LinuxTaskProcess process(_taskScriptPath);
    // Each line handed to the callback is written to the service log.
    return runTaskProcess(process, _taskScriptPath, action, timeoutMs, [this](const std::string &line) { log(line); });
}

void LinuxServiceHost::log(const std::string &message) {
    appendServiceLog(message);
}

std::optional<SharedFileFacts> LinuxServiceHost::sharedFile(const std::string &windowsPath) {
    const auto relative = belowDataDirectory(windowsPath);
    // A path outside the data directory gives no facts, the same answer as for an absent entry.
    return relative ? sharedEntryFacts(nativeDataDirectory(), *relative) : std::nullopt;
}

bool LinuxServiceHost::removeSharedFile(const std::string &windowsPath) {
    const auto relative = belowDataDirectory(windowsPath);
    // A path outside the data directory is never removed and reports failure.
    return relative && removeSharedEntry(nativeDataDirectory(), *relative);
}

}  // namespace vantrel::service
