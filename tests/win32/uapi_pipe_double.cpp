// Stands in for the pipe of a WireGuard tunnel running on the userspace implementation,
// \\.\pipe\ProtectedPrefix\Administrators\WireGuard\CorlixDev1: every connection is answered
// with the text of uapi_answer.txt beside it (read anew each time), whatever it asked, and
// closed. A next instance of the pipe waits before the current one is served, so a client
// never finds the pipe missing while the double runs. Once the pipe exists it appends
// "ready" to uapi_ready.txt beside it. Runs until it is ended.

#include "tests/win32/files_beside.h"

namespace {

using namespace vantrel::test::win32;

constexpr wchar_t kPipe[] = L"\\\\.\\pipe\\ProtectedPrefix\\Administrators\\WireGuard\\CorlixDev1";

HANDLE newInstance() {
    return CreateNamedPipeW(kPipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 65536,
                            65536, 0, nullptr);
}

void serve(HANDLE pipe) {
    char request[64];
    DWORD count = 0;
    ReadFile(pipe, request, sizeof request, &count, nullptr);
    const std::string answer = textBeside(L"uapi_answer.txt");
    WriteFile(pipe, answer.data(), static_cast<DWORD>(answer.size()), &count, nullptr);
    FlushFileBuffers(pipe);
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
}

}  // namespace

int wmain() {
    HANDLE waiting = newInstance();
    if (waiting == INVALID_HANDLE_VALUE) return 1;
    appendLineBeside(L"uapi_ready.txt", "ready");
    for (;;) {
        const bool connected = ConnectNamedPipe(waiting, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
        HANDLE next = newInstance();
        if (connected) {
            serve(waiting);
        } else {
            CloseHandle(waiting);
        }
        if (next == INVALID_HANDLE_VALUE) return 1;
        waiting = next;
    }
}
