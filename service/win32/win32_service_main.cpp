// VantrelService on Windows: process entry, the service control dispatcher, the service
// main and its control handler. The listener thread serves the loopback protocol, the
// tunnel watch reads the tunnel every few seconds and the IP helper tells it of network
// changes; stopping sets the stop signal, which the listener notices within half a second.

#include "service/protocol/service_log.h"
#include "service/protocol/service_options.h"
#include "service/win32/win32_listener.h"
#include "service/win32/win32_network_watch.h"

#include <windows.h>

#include <atomic>
#include <vector>

namespace {

using namespace vantrel::service;

wchar_t kServiceName[] = L"VantrelService";
constexpr DWORD kPendingWaitHintMs = 3000;
constexpr DWORD kListenerStopWaitMs = 5000;

SERVICE_STATUS_HANDLE statusHandle = nullptr;
std::atomic<DWORD> checkPointCounter{0};
// Never destroyed: a listener still inside a task may outlive the dispatcher's return.
Win32ServiceHost *serviceHost = nullptr;
ListenerContext listener;

void reportStatus(DWORD state, DWORD controlsAccepted, DWORD exitCode, DWORD checkPoint, DWORD waitHint) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = controlsAccepted;
    status.dwWin32ExitCode = exitCode;
    status.dwCheckPoint = checkPoint;
    status.dwWaitHint = waitHint;
    SetServiceStatus(statusHandle, &status);
}

DWORD nextCheckPoint() {
    return ++checkPointCounter;
}

void WINAPI controlHandler(DWORD control) {
    if (control != SERVICE_CONTROL_STOP) return;
    reportStatus(SERVICE_STOP_PENDING, SERVICE_ACCEPT_STOP, NO_ERROR, nextCheckPoint(), kPendingWaitHintMs);
    listener.stop.request();
}

void WINAPI serviceMain(DWORD, LPWSTR *) {
    statusHandle = RegisterServiceCtrlHandlerW(kServiceName, controlHandler);
    if (!statusHandle) return;
    reportStatus(SERVICE_START_PENDING, 0, NO_ERROR, nextCheckPoint(), kPendingWaitHintMs);

    listener.host = serviceHost;
    HANDLE thread = listener.stop.create() ? CreateThread(nullptr, 0, listenerThread, &listener, 0, nullptr) : nullptr;
    if (!thread) {
        const DWORD error = GetLastError();
        listener.stop.close();
        reportStatus(SERVICE_STOPPED, SERVICE_ACCEPT_STOP, error, 0, 0);
        return;
    }
    serviceHost->tunnelWatch().start();
    Win32NetworkWatch network([] { serviceHost->tunnelWatch().noteNetworkChange(); });
    network.start();
    reportStatus(SERVICE_RUNNING, SERVICE_ACCEPT_STOP, NO_ERROR, 0, 0);

    listener.stop.waitForRequest();
    reportStatus(SERVICE_STOP_PENDING, SERVICE_ACCEPT_STOP, NO_ERROR, nextCheckPoint(), kPendingWaitHintMs);
    network.stop();
    serviceHost->tunnelWatch().stop();
    // A running task is not interrupted; the listener gets a bounded wait, no more. It
    // reads only the stop flag, so the event can go whether it has ended or not.
    WaitForSingleObject(thread, kListenerStopWaitMs);
    CloseHandle(thread);
    listener.stop.close();
    reportStatus(SERVICE_STOPPED, SERVICE_ACCEPT_STOP, NO_ERROR, 0, 0);
}

std::wstring modulePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    const std::wstring defaultScript = scriptBesideExecutable(modulePath(), std::wstring(L"\\tools\\vantrel_vpn_task.ps1"));
    serviceHost = new Win32ServiceHost(taskScriptFromArguments(defaultScript, std::vector<std::wstring>(argv + 1, argv + argc)));

    SERVICE_TABLE_ENTRYW dispatchTable[] = {{kServiceName, serviceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(dispatchTable)) {
        appendServiceLog(dispatcherFailedMessage(GetLastError()));
        return 1;
    }
    return 0;
}
