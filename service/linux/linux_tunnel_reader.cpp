/*
 * Reads the tunnel's counters by connecting to the wireguard-go control socket, sending one get
 * request and collecting the reply until it is complete, all within one deadline set before
 * connecting. The answer text is handed to the shared parser for counters. The socket class only
 * closes its descriptor when it goes out of scope, so every early return releases it.
 */
#include "service/linux/linux_tunnel_reader.h"

#include "platform/product_constants.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel::service {
namespace {

constexpr char kDefaultRunDirectory[] = "/var/run/wireguard";

class Socket {
public:
    explicit Socket(int fd) : _fd(fd) {}
    ~Socket() {
        if (_fd >= 0) ::close(_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return _fd; }

private:
    int _fd;
};

int msUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Clamped to 0 so a passed deadline makes poll return at once rather than wait forever on a
    // negative timeout.
    return left > 0 ? static_cast<int>(left) : 0;
}

// The answer to "get=1", read until its closing empty line; none past the time-out. The
// socket does not block: a daemon too busy to take the connection is no answer either.
std::optional<std::string> exchange(int fd, std::chrono::steady_clock::time_point deadline) {
    const std::string_view request = kUapiGetRequest;
    // MSG_NOSIGNAL keeps a daemon that has closed the connection from raising SIGPIPE; a short
    // write on the non-blocking socket also counts as no answer.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return std::nullopt;
    std::string answer;
    char buffer[4096];
    while (uapiAnswerIncomplete(answer)) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, msUntil(deadline)) <= 0) return std::nullopt;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // The daemon closing the connection or a read error ends the loop with whatever arrived,
        // and the parser decides what it is worth.
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer;
}

}  // namespace

std::string wireGuardControlSocket(const std::string &tunnelName) {
    const char *overridden = std::getenv("VANTREL_WIREGUARD_RUN_DIR");
    // An empty variable counts as unset.
    const std::string directory = overridden && *overridden ? overridden : kDefaultRunDirectory;
    return directory + "/" + tunnelName + ".sock";
}

std::optional<TunnelCounters> LinuxTunnelReader::read() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTunnelReadTimeoutMs);
    const std::string path = wireGuardControlSocket(product::kTunnelName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating zero, so a path as long as the field is
    // refused.
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // A non-blocking connect to a Unix socket fails at once when the daemon's backlog is full,
    // instead of waiting.
    if (socket.fd() < 0 || ::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) return std::nullopt;
    const std::optional<std::string> answer = exchange(socket.fd(), deadline);
    if (!answer) return std::nullopt;
    return parseUapiCounters(*answer);
}

}  // namespace vantrel::service
