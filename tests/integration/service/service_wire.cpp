#include "tests/integration/service/service_wire.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::test {
namespace {

// The port and the loopback address are converted to network byte order, which is what bind and
// connect expect.
sockaddr_in servicePort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(48737);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket belongs to the user whose file-system identity made it. That identity is the
// calling thread's alone, so other threads of the test keep theirs meanwhile.
int socketOf(std::optional<uid_t> owner) {
    if (!owner) return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // setfsuid returns the previous identity, and the next line restores it right after the socket
    // is made. Only this one socket carries the other user's identity.
    const auto previous = static_cast<uid_t>(::setfsuid(*owner));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::setfsuid(previous);
    return fd;
}

}  // namespace

// Content-Length counts the body's bytes. For example, the body {"ok":true} gives "Content-Length:
// 11".
QByteArray replyOf(int status, const char *reason, const QByteArray &body) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// _bound becomes false if bind or listen fails, for example when the service already holds the
// port. The socket never accepts, so a connecting client waits in its backlog of 1.
PortBlocker::PortBlocker() : _fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int reuse = 1;  // connections of earlier tests may linger in TIME_WAIT on the port
    ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    const sockaddr_in address = servicePort();
    _bound = ::bind(_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 && ::listen(_fd, 1) == 0;
}

PortBlocker::~PortBlocker() {
    ::close(_fd);
}

// _connected is false when either socket or connect fails. readAll then returns empty and waiting
// returns false without touching the descriptor.
LocalConnection::LocalConnection(std::optional<uid_t> socketOwner) : _fd(socketOf(socketOwner)) {
    const sockaddr_in address = servicePort();
    _connected = ::connect(_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

LocalConnection::~LocalConnection() {
    ::close(_fd);
}

// MSG_NOSIGNAL makes a send after the service has closed return an error instead of raising
// SIGPIPE, which would end the whole test process. The result is not checked.
void LocalConnection::send(const QByteArray &bytes) const {
    ::send(_fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
}

// Closes only the writing side. The service sees the end of the request stream, and the test can
// still read the reply.
void LocalConnection::shutdownSending() const {
    ::shutdown(_fd, SHUT_WR);
}

QByteArray LocalConnection::readAll(int timeoutMs) const {
    QByteArray received;
    if (!_connected) return received;
    // The milliseconds are split into seconds and microseconds, so 5000 gives {5, 0} and 1500
    // gives {1, 500000]. The limit applies to each recv call.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[4096];
    // The loop stops when recv returns 0, meaning the service closed, or a negative value, meaning
    // time-out or error. Bytes read before that are kept.
    for (ssize_t n; (n = ::recv(_fd, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, n);
    return received;
}

// A non-blocking peek fails with EAGAIN only while no byte has arrived and the connection is still
// open. Data or a close make it return 0 or more, and the result is then false.
bool LocalConnection::waiting() const {
    char byte;
    return _connected && ::recv(_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
}

// The connection closes when this function returns. An empty request sends nothing, so the service
// sees a client that stays silent.
QByteArray exchange(const QByteArray &request, int timeoutMs, std::optional<uid_t> socketOwner) {
    const LocalConnection connection(socketOwner);
    if (!request.isEmpty()) connection.send(request);
    return connection.readAll(timeoutMs);
}

}  // namespace vantrel::test
