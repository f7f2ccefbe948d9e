#pragma once
// The listener thread's work, the same on every host. Request heads are read from up to
// kMaxConnections connections at once, each against its own deadline, so a slow or silent
// client never holds up another's /ping or /status. Complete requests are answered one at a
// time, in the order their connections were accepted: tasks run strictly one after another,
// and a running task holds the answers to everything that arrives meanwhile until it ends.
// Replies are written and connections drained without ever blocking on one peer. The host
// provides the sockets (POSIX poll on Linux, WSAPoll on Windows).

#include "service/protocol/local_protocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::service {

inline constexpr std::size_t kMaxConnections = 64;
// How long a reply may take to leave, and how long unread request bytes are drained after
// it: closing with unread bytes resets the connection and the peer could lose the reply.
inline constexpr int kReplySendMs = 1000;
inline constexpr int kDrainMs = 250;
// A port that cannot be bound is tried again this often, for this long: right after a
// restart the previous instance, or on Windows its connections in TIME_WAIT (up to 240 s
// with exclusive address use), may still hold it.
inline constexpr int kBindRetryMs = 500;
inline constexpr int kBindRetryWindowMs = 240000;

using SocketHandle = std::uintptr_t;  // a descriptor on Linux, a SOCKET on Windows

class ListenerSockets {
public:
    enum class Open { Listening, BindFailed, Failed };
    enum class Io { Done, Again, Ended, Failed };
    struct Transfer {
        Io status;
        std::size_t bytes = 0;
    };
    struct Watch {
        SocketHandle socket;
        bool forWrite = false;
        bool ready = false;
    };

    virtual ~ListenerSockets() = default;
    // Binds 127.0.0.1:48737 and listens, without blocking; logs its own failures but bind's.
    virtual Open open() = 0;
    virtual void closeListening() = 0;
    virtual bool stopRequested() = 0;
    // Sleeps up to `milliseconds`, less when a stop is requested.
    virtual void pause(int milliseconds) = 0;
    // Waits up to `timeoutMs` for a connection to accept or a watched socket to be ready,
    // and marks the ready ones; true when a connection waits to be accepted.
    virtual bool wait(std::vector<Watch> &watches, int timeoutMs) = 0;
    // A waiting connection as a non-blocking socket; none when no connection waits.
    virtual std::optional<SocketHandle> accept() = 0;
    virtual Transfer receive(SocketHandle socket, char *buffer, std::size_t size) = 0;
    virtual Transfer send(SocketHandle socket, std::string_view bytes) = 0;
    virtual void shutdownSending(SocketHandle socket) = 0;
    // The local user behind the other end of a connection; none when the host cannot tell.
    virtual std::optional<Caller> caller(SocketHandle socket) = 0;
    // Shuts the connection down in both directions and closes it.
    virtual void close(SocketHandle socket) = 0;
};

// Opens the listening socket (retrying a bind as above; "bind failed" is logged once), logs
// that it listens, serves until a stop, then closes every connection and logs that it
// stopped. 0 after a stop, 1 when it never listened.
int runListenerLoop(ListenerSockets &sockets, ServiceActions &actions, const std::string &taskScriptPath);

}  // namespace vantrel::service
