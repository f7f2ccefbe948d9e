/*
 * Implements ServiceActions for Windows by delegating: the token to the token file, the tunnel
 * state to the service control manager, health to the tunnel watch fed by its own reader, tasks to
 * a fresh Win32TaskProcess whose output lines go to the service log, and shared files to the
 * shared-file functions. appendServiceLog stamps each line with the local time before appending
 * it.
 */
#include "service/win32/win32_service_host.h"

#include "platform/host/win32_text.h"
#include "service/protocol/service_log.h"
#include "service/protocol/task_run.h"
#include "service/win32/win32_files.h"
#include "service/win32/win32_shared_files.h"
#include "service/win32/win32_task_process.h"

#include <windows.h>

#include <array>

namespace vantrel::service {
namespace {

struct StateName {
    DWORD state;
    const char *name;
};

// Only these four states get their own name; nameOfState gives "other" for the rest.
constexpr std::array kStateNames{
    StateName{SERVICE_STOPPED, "stopped"},
    StateName{SERVICE_START_PENDING, "start_pending"},
    StateName{SERVICE_STOP_PENDING, "stop_pending"},
    StateName{SERVICE_RUNNING, "running"},
};

std::string nameOfState(DWORD state) {
    for (const StateName &entry : kStateNames) {
        if (entry.state == state) return entry.name;
    }
    return "other";  // continue pending, pause pending, paused
}

}  // namespace

void appendServiceLog(const std::string &message) {
    // Made on every line; a failure, including an existing directory, is ignored and the append is
    // tried anyway.
    CreateDirectoryW(host::wideFromUtf8(kServiceLogDirectory).c_str(), nullptr);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::string line =
        formatServiceLogLine(LogTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds}, message);
    appendLogLine(host::wideFromUtf8(kServiceLogPath), line);
}

std::string win32TunnelState() {
    // "missing" both when the service control manager cannot be opened and when the tunnel service
    // cannot be opened.
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return "missing";
    const SC_HANDLE service = OpenServiceW(manager, host::wideFromUtf8(kTunnelServiceName).c_str(), SERVICE_QUERY_STATUS);
    if (!service) {
        CloseServiceHandle(manager);
        return "missing";
    }
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    // Both handles are closed before the result is named, so every path closes what it opened; a
    // failed query gives "query_failed".
    const bool queried = QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status, &needed);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return queried ? nameOfState(status.dwCurrentState) : "query_failed";
}

Win32ServiceHost::Win32ServiceHost(std::wstring taskScriptPath) : _taskScriptPath(std::move(taskScriptPath)) {}

std::optional<std::string> Win32ServiceHost::serviceToken() {
    return readServiceTokenFile(host::wideFromUtf8(kServiceTokenPath));
}

std::string Win32ServiceHost::tunnelState() {
    return win32TunnelState();
}

TunnelHealthReport Win32ServiceHost::tunnelHealth() {
    return _watch.readNow();
}

int Win32ServiceHost::runTask(const std::string &action, int timeoutMs) {
    Win32TaskProcess process(_taskScriptPath);
    // Each output line of the task goes through log, one service log line per task line.
    return runTaskProcess(process, host::utf8FromWide(_taskScriptPath), action, timeoutMs, [this](const std::string &line) { log(line); });
}

void Win32ServiceHost::log(const std::string &message) {
    appendServiceLog(message);
}

std::optional<SharedFileFacts> Win32ServiceHost::sharedFile(const std::string &windowsPath) {
    return sharedFileFacts(host::wideFromUtf8(windowsPath));
}

bool Win32ServiceHost::removeSharedFile(const std::string &windowsPath) {
    return removeSharedFileEntry(host::wideFromUtf8(windowsPath));
}

}  // namespace vantrel::service
