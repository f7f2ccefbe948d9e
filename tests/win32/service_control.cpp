// The service control manager as a test drives it:
//   service_control.exe RESULT_FILE start|stop|query SERVICE
// "start" starts the service, "stop" sends it the stop control, and both then follow its
// status every 20 ms until it settles (running or stopped; at most 20 s). RESULT_FILE gets
// one line per status seen to differ from the one before:
//   "<ms since the request> <state> exit=<Win32 exit code> checkpoint=<n> wait=<hint>"
// or "error=<n>" when the manager refuses.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD kPollMs = 20;
constexpr ULONGLONG kSettleLimitMs = 20000;

const char *stateName(DWORD state) {
    switch (state) {
    case SERVICE_STOPPED:
        return "stopped";
    case SERVICE_START_PENDING:
        return "start_pending";
    case SERVICE_STOP_PENDING:
        return "stop_pending";
    case SERVICE_RUNNING:
        return "running";
    default:
        return "other";
    }
}

bool settled(DWORD state) {
    return state == SERVICE_RUNNING || state == SERVICE_STOPPED;
}

int follow(SC_HANDLE service, FILE *result, ULONGLONG since, bool once) {
    std::string last;
    for (;;) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status)) {
            std::fprintf(result, "error=%lu\n", GetLastError());
            return 1;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%s exit=%lu checkpoint=%lu wait=%lu", stateName(status.dwCurrentState), status.dwWin32ExitCode,
                      status.dwCheckPoint, status.dwWaitHint);
        if (line != last) std::fprintf(result, "%llu %s\n", GetTickCount64() - since, line);
        last = line;
        std::fflush(result);
        if (once || settled(status.dwCurrentState) || GetTickCount64() - since > kSettleLimitMs) return 0;
        Sleep(kPollMs);
    }
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc != 4) return 2;
    FILE *result = _wfopen(argv[1], L"wb");
    if (!result) return 2;
    const std::wstring command = argv[2];
    const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    const SC_HANDLE service = manager ? OpenServiceW(manager, argv[3], SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS) : nullptr;
    int code = 1;
    const ULONGLONG since = GetTickCount64();
    SERVICE_STATUS status{};
    if (!service) {
        std::fprintf(result, "error=%lu\n", GetLastError());
    } else if (command == L"start" && !StartServiceW(service, 0, nullptr)) {
        std::fprintf(result, "error=%lu\n", GetLastError());
    } else if (command == L"stop" && !ControlService(service, SERVICE_CONTROL_STOP, &status)) {
        std::fprintf(result, "error=%lu\n", GetLastError());
    } else {
        code = follow(service, result, since, command == L"query");
    }
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    std::fclose(result);
    return code;
}
