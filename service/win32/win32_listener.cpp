/*
 * Adapts Winsock to the ListenerSockets interface that runListenerLoop drives: open makes a
 * non-blocking listening socket, wait polls it together with the watched client sockets, and
 * accept, receive and send turn Winsock results into Transfer values. StopSignal pairs a
 * manual-reset event, which the service main waits on, with an atomic flag the listener polls.
 * listenerThread starts Winsock, runs the loop with the host and the task script path, and cleans
 * up after it.
 */
#include "service/win32/win32_listener.h"

#include "platform/host/win32_text.h"
#include "service/protocol/listener_loop.h"
#include "service/protocol/service_log.h"
#include "service/win32/win32_caller.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <vector>

namespace vantrel::service {
namespace {

// Step of pause's sleep, so a stop is seen within about 50 ms; pause(1000) is at most 20 sleeps.
constexpr DWORD kPauseStepMs = 50;

SOCKET socketOf(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

// A positive count is Done with that many bytes, 0 means the other side ended, and a negative
// result is Again only for WSAEWOULDBLOCK, otherwise Failed.
ListenerSockets::Transfer transferOf(int result) {
    using Io = ListenerSockets::Io;
    if (result > 0) return {Io::Done, static_cast<std::size_t>(result)};
    if (result == 0) return {Io::Ended};
    return {WSAGetLastError() == WSAEWOULDBLOCK ? Io::Again : Io::Failed};
}

bool makeNonBlocking(SOCKET socket) {
    u_long nonBlocking = 1;
    return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

class Win32ListenerSockets final : public ListenerSockets {
public:
    Win32ListenerSockets(ServiceActions &actions, const StopSignal &stop) : _actions(actions), _stop(stop) {}

    Open open() override {
        const SOCKET listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (listening == INVALID_SOCKET) {
            _actions.log(kLogSocketFailed);
            return Open::Failed;
        }
        // Exclusive use rather than address reuse: no other local process can bind the
        // port over the service and take the clients' requests and their token.
        const BOOL exclusive = TRUE;
        // The result is not checked; binding goes ahead whether or not the option was set.
        setsockopt(listening, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&exclusive), sizeof exclusive);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kListenPort);
        inet_pton(AF_INET, kListenAddress, &address.sin_addr);
        // A failed bind is reported as BindFailed, apart from Failed and without a log line.
        if (bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) == SOCKET_ERROR) {
            closesocket(listening);
            return Open::BindFailed;
        }
        // Non-blocking so that accept, recv and send return WSAEWOULDBLOCK, mapped to Again,
        // instead of stalling the loop.
        if (listen(listening, SOMAXCONN) == SOCKET_ERROR || !makeNonBlocking(listening)) {
            _actions.log(kLogListenFailed);
            closesocket(listening);
            return Open::Failed;
        }
        _listening = listening;
        return Open::Listening;
    }

    void closeListening() override {
        closesocket(_listening);
        _listening = INVALID_SOCKET;
    }

    bool stopRequested() override { return _stop.requested(); }

    void pause(int milliseconds) override {
        for (int waited = 0; waited < milliseconds && !stopRequested(); waited += kPauseStepMs) Sleep(kPauseStepMs);
    }

    bool wait(std::vector<Watch> &watches, int timeoutMs) override {
        // The listening socket is always entry 0, so watch i is polled entry i + 1.
        std::vector<WSAPOLLFD> polled{{_listening, POLLRDNORM, 0}};
        for (const Watch &watch : watches)
            polled.push_back({socketOf(watch.socket), static_cast<short>(watch.forWrite ? POLLWRNORM : POLLRDNORM), 0});
        // On a timeout or an error the watches' ready flags are left as they were and no
        // connection is reported.
        if (WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeoutMs) <= 0) return false;
        for (std::size_t i = 0; i < watches.size(); ++i) watches[i].ready = polled[i + 1].revents != 0;
        // True when the listening socket has a connection waiting to be accepted.
        return polled[0].revents != 0;
    }

    std::optional<SocketHandle> accept() override {
        const SOCKET client = ::accept(_listening, nullptr, nullptr);
        if (client == INVALID_SOCKET) return std::nullopt;
        // Each client socket must be non-blocking too; one that cannot be is closed and not handed
        // out.
        if (!makeNonBlocking(client)) {
            closesocket(client);
            return std::nullopt;
        }
        return static_cast<SocketHandle>(client);
    }

    Transfer receive(SocketHandle socket, char *buffer, std::size_t size) override {
        return transferOf(recv(socketOf(socket), buffer, static_cast<int>(size), 0));
    }

    Transfer send(SocketHandle socket, std::string_view bytes) override {
        return transferOf(::send(socketOf(socket), bytes.data(), static_cast<int>(bytes.size()), 0));
    }

    void shutdownSending(SocketHandle socket) override { shutdown(socketOf(socket), SD_SEND); }

    std::optional<Caller> caller(SocketHandle socket) override { return loopbackCaller(socketOf(socket)); }

    void close(SocketHandle socket) override {
        // Both directions are shut down before the socket is closed.
        shutdown(socketOf(socket), SD_BOTH);
        closesocket(socketOf(socket));
    }

private:
    ServiceActions &_actions;
    const StopSignal &_stop;
    SOCKET _listening = INVALID_SOCKET;
};

}  // namespace

bool StopSignal::create() {
    std::lock_guard lock(_mutex);
    // Manual reset and unsignalled at first: once set it stays set, so waitForRequest returns even
    // when the stop came before the wait.
    _event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return _event != nullptr;
}

void StopSignal::request() {
    // The flag is set before taking the lock, so the listener sees the stop even when the event
    // was never created or is already closed.
    _requested.store(true);
    std::lock_guard lock(_mutex);
    if (_event) SetEvent(_event);
}

void StopSignal::waitForRequest() const {
    // Only the service main waits, and only it closes the event, after the wait.
    WaitForSingleObject(_event, INFINITE);
}

void StopSignal::close() {
    std::lock_guard lock(_mutex);
    if (_event) CloseHandle(_event);
    // Nulled so a later request does not set a closed handle.
    _event = nullptr;
}

// Returns 1 when Winsock cannot start, otherwise the listener loop's result as the thread's exit
// code.
DWORD WINAPI listenerThread(LPVOID parameter) {
    auto &context = *static_cast<ListenerContext *>(parameter);
    Win32ServiceHost &host = *context.host;
    WSADATA winsock{};
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        host.log(kLogWinsockFailed);
        return 1;
    }
    Win32ListenerSockets sockets(host, context.stop);
    const int result = runListenerLoop(sockets, host, host::utf8FromWide(host.taskScriptPath()));
    WSACleanup();
    return static_cast<DWORD>(result);
}

}  // namespace vantrel::service
