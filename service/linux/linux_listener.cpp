/*
 * The Linux socket layer for the shared listener loop. LinuxListenerSockets uses non-blocking,
 * close-on-exec sockets, and runListener hands it to runListenerLoop, which drives opening,
 * waiting, accepting, transfers and closing. The listening descriptor is published to
 * ListenerControl so that requestStop, from another thread, can shut it down and wake a poll in
 * progress. transferOf turns each system call's result into the loop's Io outcomes.
 */
#include "service/linux/linux_listener.h"

#include "service/linux/linux_caller.h"
#include "service/protocol/listener_loop.h"
#include "service/protocol/service_log.h"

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

int fd(SocketHandle socket) {
    return static_cast<int>(socket);
}

ListenerSockets::Transfer transferOf(ssize_t result) {
    using Io = ListenerSockets::Io;
    // A result of 0 means the peer closed its sending side.
    if (result > 0) return {Io::Done, static_cast<std::size_t>(result)};
    if (result == 0) return {Io::Ended};
    // errno is read right after the call. EINTR counts as Again, so a signal does not end the
    // connection.
    return {errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Io::Again : Io::Failed};
}

class LinuxListenerSockets final : public ListenerSockets {
public:
    LinuxListenerSockets(ServiceActions &actions, ListenerControl &control) : _actions(actions), _control(control) {}

    Open open() override {
        const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listening < 0) {
            _actions.log(kLogSocketFailed);
            return Open::Failed;
        }
        const int reuse = 1;
        ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kListenPort);
        ::inet_pton(AF_INET, kListenAddress, &address.sin_addr);
        // A bind failure is not logged here. It returns its own outcome, distinct from other
        // failures.
        if (::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(listening);
            return Open::BindFailed;
        }
        if (::listen(listening, SOMAXCONN) != 0) {
            _actions.log(kLogListenFailed);
            ::close(listening);
            return Open::Failed;
        }
        _listening = listening;
        // Published only after listen succeeds, so requestStop can shut down only a socket that is
        // fully set up.
        _control.publish(listening);
        return Open::Listening;
    }

    void closeListening() override {
        // Unpublished before closing, so requestStop cannot shut down a descriptor number the
        // system may hand out again after the close.
        _control.unpublish();
        ::close(_listening);
        _listening = -1;
    }

    bool stopRequested() override { return _control.stopRequested(); }

    void pause(int milliseconds) override {
        // Sleeps in 20 ms steps and checks for a stop each time, so a 1000 ms pause ends within
        // about 20 ms of a stop request.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!stopRequested() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    bool wait(std::vector<Watch> &watches, int timeoutMs) override {
        // The listening socket sits at index 0 and watch i at i + 1, which is why readiness is
        // copied back from index i + 1.
        std::vector<pollfd> polled{{_listening, POLLIN, 0}};
        for (const Watch &watch : watches) polled.push_back({fd(watch.socket), static_cast<short>(watch.forWrite ? POLLOUT : POLLIN), 0});
        // On a timeout or an error, including EINTR, the watches' ready flags are not written.
        if (::poll(polled.data(), polled.size(), timeoutMs) <= 0) return false;
        for (std::size_t i = 0; i < watches.size(); ++i) watches[i].ready = polled[i + 1].revents != 0;
        // Any event on the listening socket counts, not only POLLIN.
        return polled[0].revents != 0;
    }

    std::optional<SocketHandle> accept() override {
        const int client = ::accept4(_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Gives none on any failure, including no pending connection on the non-blocking socket.
        if (client < 0) return std::nullopt;
        return static_cast<SocketHandle>(client);
    }

    Transfer receive(SocketHandle socket, char *buffer, std::size_t size) override {
        return transferOf(::recv(fd(socket), buffer, size, MSG_DONTWAIT));
    }

    Transfer send(SocketHandle socket, std::string_view bytes) override {
        // MSG_NOSIGNAL stops a send to a closed peer from raising SIGPIPE. The call fails with
        // EPIPE instead, which maps to Failed.
        return transferOf(::send(fd(socket), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL));
    }

    void shutdownSending(SocketHandle socket) override { ::shutdown(fd(socket), SHUT_WR); }

    std::optional<Caller> caller(SocketHandle socket) override { return loopbackCaller(fd(socket)); }

    void close(SocketHandle socket) override {
        ::shutdown(fd(socket), SHUT_RDWR);
        ::close(fd(socket));
    }

private:
    ServiceActions &_actions;
    ListenerControl &_control;
    int _listening = -1;
};

}  // namespace

void ListenerControl::requestStop() {
    // The flag is set before the shutdown, so a loop woken by the shutdown already sees the stop
    // request.
    _stop.store(true);
    const int socket = _socket.load();
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

int runListener(ServiceActions &actions, const std::string &taskScriptPath, ListenerControl &control) {
    LinuxListenerSockets sockets(actions, control);
    return runListenerLoop(sockets, actions, taskScriptPath);
}

}  // namespace vantrel::service
