#include "service/win32/win32_listener.h"

#include "service/protocol/service_log.h"
#include "service/win32/win32_text.h"

#include <ws2tcpip.h>

#include <array>

namespace vantrel::service {
namespace {

constexpr DWORD kAcceptRetryMs = 100;
// After the reply, unread request bytes are drained for at most this long before the close:
// closing with unread bytes resets the connection, and Windows peers then drop the reply.
constexpr long kDrainMs = 250;

void setTimeout(SOCKET socket, int option, DWORD milliseconds) {
    setsockopt(socket, SOL_SOCKET, option, reinterpret_cast<const char *>(&milliseconds), sizeof milliseconds);
}

void sendAll(SOCKET socket, const std::string &bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = send(socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n == SOCKET_ERROR || n == 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

void drainAndClose(SOCKET socket) {
    shutdown(socket, SD_SEND);
    const ULONGLONG deadline = GetTickCount64() + kDrainMs;
    std::array<char, 4096> sink{};
    for (ULONGLONG now = GetTickCount64(); now < deadline; now = GetTickCount64()) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        const long left = static_cast<long>(deadline - now);
        timeval limit{left / 1000, (left % 1000) * 1000};
        if (select(0, &readable, nullptr, nullptr, &limit) <= 0) break;
        if (recv(socket, sink.data(), static_cast<int>(sink.size()), 0) <= 0) break;
    }
    shutdown(socket, SD_BOTH);
    closesocket(socket);
}

void serveConnection(SOCKET client, ServiceActions &actions) {
    setTimeout(client, SO_RCVTIMEO, kFirstBytesWaitMs);
    setTimeout(client, SO_SNDTIMEO, kFirstBytesWaitMs);
    std::array<char, kRequestBufferBytes> buffer{};
    const int received = recv(client, buffer.data(), static_cast<int>(buffer.size()), 0);
    const std::size_t length = received > 0 ? static_cast<std::size_t>(received) : 0;
    if (const auto reply = replyToReceived(std::string_view(buffer.data(), length), actions)) sendAll(client, *reply);
    drainAndClose(client);
}

SOCKET openListeningSocket(ServiceActions &actions) {
    const SOCKET listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listening == INVALID_SOCKET) {
        actions.log(kLogSocketFailed);
        return INVALID_SOCKET;
    }
    // Exclusive use rather than address reuse: no other local process can bind the port
    // over the service and take the clients' requests and their token.
    const BOOL exclusive = TRUE;
    setsockopt(listening, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kListenPort);
    inet_pton(AF_INET, kListenAddress, &address.sin_addr);
    const char *failure = nullptr;
    if (bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) == SOCKET_ERROR) {
        failure = kLogBindFailed;
    } else if (listen(listening, SOMAXCONN) == SOCKET_ERROR) {
        failure = kLogListenFailed;
    }
    if (failure) {
        actions.log(failure);
        closesocket(listening);
        return INVALID_SOCKET;
    }
    return listening;
}

bool stopSignalled(HANDLE stopEvent) {
    return WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0;
}

}  // namespace

void ListenerContext::closeListeningSocket() {
    const SOCKET socket = listeningSocket.exchange(INVALID_SOCKET);
    if (socket != INVALID_SOCKET) closesocket(socket);
}

DWORD WINAPI listenerThread(LPVOID parameter) {
    auto &context = *static_cast<ListenerContext *>(parameter);
    Win32ServiceHost &host = *context.host;
    WSADATA winsock{};
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        host.log(kLogWinsockFailed);
        return 1;
    }
    const SOCKET listening = openListeningSocket(host);
    if (listening == INVALID_SOCKET) {
        WSACleanup();
        return 1;
    }
    context.listeningSocket.store(listening);
    host.log(listeningMessage(utf8FromWide(host.taskScriptPath())));
    // A stop that came before the socket was published found nothing to close.
    if (stopSignalled(context.stopEvent)) context.closeListeningSocket();

    while (!stopSignalled(context.stopEvent)) {
        const SOCKET client = accept(listening, nullptr, nullptr);
        if (client == INVALID_SOCKET) {
            if (stopSignalled(context.stopEvent)) break;
            Sleep(kAcceptRetryMs);
            continue;
        }
        serveConnection(client, host);
    }
    context.closeListeningSocket();
    WSACleanup();
    host.log(kLogListenerStopped);
    return 0;
}

}  // namespace vantrel::service
