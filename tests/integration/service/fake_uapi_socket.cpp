/*
 * Serves a Unix socket in a temporary directory from a background thread. setAnswer stores the
 * reply under the mutex and starts listening on first use. serve accepts each connection, reads
 * one request and writes back the stored reply. close stops and joins the thread, then closes and
 * unlinks the socket. An empty answer closes the socket, and the next answer listens again.
 */
#include "tests/integration/service/fake_uapi_socket.h"

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel::test {

using namespace Qt::StringLiterals;

FakeUapiSocket::FakeUapiSocket() = default;

FakeUapiSocket::~FakeUapiSocket() {
    close();
}

void FakeUapiSocket::setAnswer(const std::optional<QByteArray> &answer) {
    if (!answer) return close();
    {
        const std::lock_guard lock(_mutex);
        _answer = *answer;
    }
    if (_listening < 0) listen();
}

void FakeUapiSocket::listen() {
    const QByteArray path = (_dir.path() + u"/CorlixDev1.sock"_s).toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy leaves room for the terminating zero, and the zeroed address supplies it; an
    // overlong path is cut off.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    _listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.constData());
    ::bind(_listening, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::listen(_listening, 8);
    _stopping = false;
    // The thread gets the descriptor by value and does not read _listening.
    _thread = std::thread([this, listening = _listening] { serve(listening); });
}

void FakeUapiSocket::close() {
    if (_listening < 0) return;
    _stopping = true;
    // Joining before closing keeps the loop from polling a descriptor that is already closed.
    _thread.join();
    ::close(_listening);
    ::unlink((_dir.path() + u"/CorlixDev1.sock"_s).toLocal8Bit().constData());
    _listening = -1;
}

// One request per connection, as the service asks; the answer written whole, then closed.
void FakeUapiSocket::serve(int listening) {
    while (!_stopping) {
        pollfd ready{listening, POLLIN, 0};
        // The 50 ms poll timeout bounds how long close waits for the loop to notice _stopping.
        if (::poll(&ready, 1, 50) <= 0) continue;
        const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        char request[64];
        // At most 64 bytes are read, and their content is never checked; any data at all gets the
        // answer.
        if (::recv(client, request, sizeof request, 0) > 0) {
            QByteArray answer;
            {
                const std::lock_guard lock(_mutex);
                answer = _answer;
            }
            ::send(client, answer.constData(), static_cast<size_t>(answer.size()), MSG_NOSIGNAL);
        }
        ::close(client);
    }
}

}  // namespace vantrel::test
