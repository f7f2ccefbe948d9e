#pragma once
// The listener thread of the Linux host: the shared listener loop over POSIX sockets and
// poll, bound to 127.0.0.1:48737 only, exactly like the Windows host's Winsock listener.

#include "service/protocol/local_protocol.h"

#include <atomic>
#include <string>

namespace vantrel::service {

class ListenerControl {
public:
    // Ends the loop once the request being answered (a task included) is done.
    void requestStop();
    bool stopRequested() const { return _stop.load(); }

    // Only the listener thread publishes and closes the socket; requestStop shuts it down,
    // which wakes a waiting poll.
    void publish(int socket) { _socket.store(socket); }
    int unpublish() { return _socket.exchange(-1); }

private:
    std::atomic<bool> _stop{false};
    std::atomic<int> _socket{-1};
};

// Returns 0 after a stop and 1 when the socket could not be set up (already logged).
int runListener(ServiceActions &actions, const std::string &taskScriptPath, ListenerControl &control);

}  // namespace vantrel::service
