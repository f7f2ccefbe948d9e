/*
 * Reads the managed tunnel's counters, first by asking the WireGuardNT driver through
 * readWireGuardNtAdapter and turning its answer into counters, and only when that yields nothing
 * by one request and answer exchange over the tunnel's named pipe. The pipe exchange uses one
 * deadline, set before the pipe is opened, for the write and every read. Each overlapped transfer
 * waits on one manual-reset event that exchange creates. Handles are owned by a small type that
 * closes them when it goes out of scope, so every early return releases them.
 */
#include "service/win32/win32_tunnel_reader.h"

#include "platform/host/win32_text.h"
#include "platform/product_constants.h"
#include "service/protocol/wireguard_nt_counters.h"
#include "service/win32/win32_wireguard_nt.h"

#include <windows.h>

namespace vantrel::service {
namespace {

// Owns one handle and closes it on destruction; it cannot be copied, so a handle is never closed
// twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : _handle(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return _handle; }
    // Null and INVALID_HANDLE_VALUE both count as no handle, because CreateEventW fails with the
    // first and CreateFileW with the second.
    bool valid() const { return _handle && _handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE _handle;
};

// One overlapped read or write, waited for until the deadline; cancelled past it.
bool transfer(HANDLE pipe, HANDLE event, bool writing, char *bytes, DWORD size, DWORD &done, ULONGLONG deadline) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    // The event is manual-reset, so it is cleared before each transfer; otherwise the signal left
    // by the previous transfer would look like this one finishing.
    ResetEvent(event);
    const BOOL started = writing ? WriteFile(pipe, bytes, size, nullptr, &overlapped) : ReadFile(pipe, bytes, size, nullptr, &overlapped);
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    const ULONGLONG now = GetTickCount64();
    // Once the deadline has passed the wait is 0 and the transfer is only polled; for example, a
    // deadline of 5000 with now at 5200 gives 0.
    const DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForSingleObject(event, wait) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        // Waits (TRUE) for the cancelled operation to settle, because the OVERLAPPED lives in this
        // stack frame and the pending I/O still refers to it.
        GetOverlappedResult(pipe, &overlapped, &done, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &overlapped, &done, FALSE) != 0;
}

std::optional<std::string> exchange(HANDLE pipe, ULONGLONG deadline) {
    const Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.valid()) return std::nullopt;
    std::string request(kUapiGetRequest);
    DWORD done = 0;
    // A write that sent fewer bytes than the request holds counts as failure.
    if (!transfer(pipe, event.get(), true, request.data(), DWORD(request.size()), done, deadline) || done != request.size())
        return std::nullopt;
    std::string answer;
    char buffer[4096];
    while (uapiAnswerIncomplete(answer)) {
        // A pipe closed or a time-out: what came is judged (an answer cut short is none).
        if (!transfer(pipe, event.get(), false, buffer, sizeof buffer, done, deadline)) break;
        // Appends the bytes of this read; reading goes on until uapiAnswerIncomplete no longer
        // finds the text incomplete.
        answer.append(buffer, done);
    }
    return answer;
}

}  // namespace

std::wstring wireGuardPipeName(const std::string &tunnelName) {
    return L"\\\\.\\pipe\\ProtectedPrefix\\Administrators\\WireGuard\\" + host::wideFromUtf8(tunnelName);
}

std::optional<TunnelCounters> Win32TunnelReader::read() {
    if (const auto driverAnswer = readWireGuardNtAdapter(product::kTunnelName)) return nt::countersOfDriverAnswer(*driverAnswer);
    // One deadline for the whole pipe exchange, taken before the pipe is opened, so opening and
    // all transfers share it.
    const ULONGLONG deadline = GetTickCount64() + kTunnelReadTimeoutMs;
    // Identification only: whatever serves the pipe cannot act as the service.
    const Handle pipe(CreateFileW(wireGuardPipeName(product::kTunnelName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!pipe.valid()) return std::nullopt;
    const std::optional<std::string> answer = exchange(pipe.get(), deadline);
    if (!answer) return std::nullopt;
    return parseUapiCounters(*answer);
}

}  // namespace vantrel::service
