#pragma once
// The listener thread of the Linux host: binds 127.0.0.1:48737 only and serves one
// connection at a time, exactly like the Windows host's Winsock listener.

#include "service/protocol/local_protocol.h"

#include <atomic>
#include <string>

namespace vantrel::service {

class ListenerControl {
public:
    // Wakes a blocked accept and ends the loop once the current request is answered.
    void requestStop();
    bool stopRequested() const { return _stop.load(); }

    // Only the listener thread publishes and closes the socket; requestStop shuts it down.
    void publish(int socket) { _socket.store(socket); }
    int unpublish() { return _socket.exchange(-1); }

private:
    std::atomic<bool> _stop{false};
    std::atomic<int> _socket{-1};
};

// Returns 0 after a stop and 1 when the socket could not be set up (already logged).
int runListener(ServiceActions &actions, const std::string &taskScriptPath, ListenerControl &control);

}  // namespace vantrel::service
