#include "service/linux/linux_listener.h"

#include "service/protocol/service_log.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::service {
namespace {

constexpr int kAcceptRetryMs = 100;
// After the reply, unread request bytes are drained for at most this long before the close:
// closing with unread bytes would reset the connection and could drop the reply at the peer.
constexpr int kDrainMs = 250;

void setTimeout(int socket, int option, int milliseconds) {
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(socket, SOL_SOCKET, option, &limit, sizeof limit);
}

void sendAll(int socket, const std::string &bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

void drainAndClose(int socket) {
    ::shutdown(socket, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMs);
    std::array<char, 4096> sink{};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{socket, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
        if (::recv(socket, sink.data(), sink.size(), MSG_DONTWAIT) <= 0) break;
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

void serveConnection(int client, ServiceActions &actions) {
    setTimeout(client, SO_RCVTIMEO, kFirstBytesWaitMs);
    setTimeout(client, SO_SNDTIMEO, kFirstBytesWaitMs);
    std::array<char, kRequestBufferBytes> buffer{};
    ssize_t received;
    do {
        received = ::recv(client, buffer.data(), buffer.size(), 0);
    } while (received < 0 && errno == EINTR);
    const std::size_t length = received > 0 ? static_cast<std::size_t>(received) : 0;
    if (const auto reply = replyToReceived(std::string_view(buffer.data(), length), actions)) sendAll(client, *reply);
    drainAndClose(client);
}

int openListeningSocket(ServiceActions &actions) {
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0) {
        actions.log(kLogSocketFailed);
        return -1;
    }
    const int reuse = 1;
    ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kListenPort);
    ::inet_pton(AF_INET, kListenAddress, &address.sin_addr);
    const char *failure = nullptr;
    if (::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        failure = kLogBindFailed;
    } else if (::listen(listening, SOMAXCONN) != 0) {
        failure = kLogListenFailed;
    }
    if (failure) {
        actions.log(failure);
        ::close(listening);
        return -1;
    }
    return listening;
}

}  // namespace

void ListenerControl::requestStop() {
    _stop.store(true);
    const int socket = _socket.load();
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

int runListener(ServiceActions &actions, const std::string &taskScriptPath, ListenerControl &control) {
    const int listening = openListeningSocket(actions);
    if (listening < 0) return 1;
    control.publish(listening);
    actions.log(listeningMessage(taskScriptPath));
    // A stop that came before the socket was published has nothing to wake.
    if (control.stopRequested()) ::shutdown(listening, SHUT_RDWR);

    while (!control.stopRequested()) {
        const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (control.stopRequested()) break;
            if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptRetryMs));
            continue;
        }
        serveConnection(client, actions);
    }
    control.unpublish();
    ::close(listening);
    actions.log(kLogListenerStopped);
    return 0;
}

}  // namespace vantrel::service
