#include "service/protocol/listener_loop.h"

#include "service/protocol/refusal_log.h"
#include "service/protocol/service_log.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace vantrel::service {
namespace {

using Ms = std::int64_t;
using Io = ListenerSockets::Io;

// A stop is noticed at least this often, whatever else the loop waits for.
constexpr Ms kStopCheckMs = 500;
// New connections taken per round: a flood of them pushes out an older connection only
// after that one had several rounds to deliver its request.
constexpr std::size_t kAcceptsPerRound = kMaxConnections / 4;
// Chunks of leftover request bytes thrown away per round, so that one peer that keeps
// sending cannot keep the loop to itself.
constexpr int kDrainChunksPerRound = 16;

Ms nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The host's actions, with the lines of refused requests collapsed.
class CollapsedRefusals final : public ServiceActions {
public:
    CollapsedRefusals(ServiceActions &host, RefusalLog &refusals) : _host(host), _refusals(refusals) {}

    std::optional<std::string> serviceToken() override { return _host.serviceToken(); }
    std::string tunnelState() override { return _host.tunnelState(); }
    TunnelHealthReport tunnelHealth() override { return _host.tunnelHealth(); }
    int runTask(const std::string &action, int timeoutMs) override { return _host.runTask(action, timeoutMs); }
    void log(const std::string &message) override { _host.log(message); }
    std::optional<SharedFileFacts> sharedFile(const std::string &windowsPath) override { return _host.sharedFile(windowsPath); }
    bool removeSharedFile(const std::string &windowsPath) override { return _host.removeSharedFile(windowsPath); }
    void logRefusal(const std::string &message) override { _refusals.record(message, nowMs()); }

private:
    ServiceActions &_host;
    RefusalLog &_refusals;
};

enum class Phase { Reading, Writing, Draining, Closed };

struct Connection {
    Connection(SocketHandle accepted, Ms readBy) : socket(accepted), deadline(readBy) {}

    SocketHandle socket;
    Ms deadline;
    Phase phase = Phase::Reading;
    std::string bytes;      // the request head so far, then what is left of the reply
    bool peerDone = false;  // the peer will send nothing more
};

class ConnectionLoop {
public:
    ConnectionLoop(ListenerSockets &sockets, ServiceActions &actions)
        : _sockets(sockets), _refusals([&actions](const std::string &line) { actions.log(line); }), _actions(actions, _refusals) {}

    void run() {
        while (!_sockets.stopRequested()) {
            std::vector<ListenerSockets::Watch> watches;
            for (const Connection &c : _connections) watches.push_back({c.socket, c.phase == Phase::Writing});
            const bool waiting = _sockets.wait(watches, waitMs());
            // Deadlines are judged against this moment, so what arrived while a task ran
            // is read in the next round before anybody is given up on.
            const Ms asOf = nowMs();
            for (std::size_t i = 0; i < watches.size(); ++i) {
                if (watches[i].ready) advance(_connections[i]);
            }
            if (waiting) acceptNew();
            answerReady(asOf);
            expire(asOf);
            std::erase_if(_connections, [](const Connection &c) { return c.phase == Phase::Closed; });
            _refusals.flushDue(nowMs());
        }
        for (Connection &c : _connections) close(c);
        _refusals.flushAll();
    }

private:
    int waitMs() const {
        Ms until = nowMs() + kStopCheckMs;
        for (const Connection &c : _connections) until = std::min(until, c.deadline);
        if (const auto due = _refusals.nextDueMs()) until = std::min(until, *due);
        return static_cast<int>(std::clamp<Ms>(until - nowMs(), 0, kStopCheckMs));
    }

    void advance(Connection &c) {
        switch (c.phase) {
        case Phase::Reading:
            return read(c);
        case Phase::Writing:
            return write(c);
        case Phase::Draining:
            return drain(c);
        case Phase::Closed:
            return;
        }
    }

    void read(Connection &c) {
        std::array<char, kRequestBufferBytes> chunk;
        while (!c.peerDone && !requestHeadComplete(c.bytes)) {
            const auto got = _sockets.receive(c.socket, chunk.data(), chunk.size() - c.bytes.size());
            if (got.status == Io::Again) return;
            if (got.status == Io::Failed) return close(c);
            if (got.status == Io::Ended) c.peerDone = true;
            c.bytes.append(chunk.data(), got.bytes);
        }
    }

    void write(Connection &c) {
        while (!c.bytes.empty()) {
            const auto sent = _sockets.send(c.socket, c.bytes);
            if (sent.status == Io::Again) return;
            if (sent.status != Io::Done) return close(c);
            c.bytes.erase(0, sent.bytes);
        }
        _sockets.shutdownSending(c.socket);
        c.phase = Phase::Draining;
        c.deadline = nowMs() + kDrainMs;
        drain(c);
    }

    void drain(Connection &c) {
        std::array<char, kRequestBufferBytes> sink;
        for (int chunk = 0; chunk < kDrainChunksPerRound; ++chunk) {
            const auto got = _sockets.receive(c.socket, sink.data(), sink.size());
            if (got.status == Io::Again) return;
            if (got.status != Io::Done) return close(c);
        }
    }

    void acceptNew() {
        for (std::size_t taken = 0; taken < kAcceptsPerRound; ++taken) {
            const auto socket = _sockets.accept();
            if (!socket) return;
            makeRoom();
            _connections.emplace_back(*socket, nowMs() + kRequestWaitMs);
            read(_connections.back());  // a client's request is usually there already
        }
    }

    // Closes the oldest connection when the set is full.
    void makeRoom() {
        const auto open = [](const Connection &c) { return c.phase != Phase::Closed; };
        if (static_cast<std::size_t>(std::count_if(_connections.begin(), _connections.end(), open)) < kMaxConnections) return;
        close(*std::find_if(_connections.begin(), _connections.end(), open));
    }

    // In acceptance order; a request that runs a task holds back the ones after it.
    void answerReady(Ms asOf) {
        for (Connection &c : _connections) {
            if (c.phase == Phase::Reading && (requestHeadComplete(c.bytes) || c.peerDone || c.deadline <= asOf)) answer(c);
        }
    }

    // Nothing at all, or a failure while answering: closed without a reply. A partial head
    // whose time is up is judged on what came.
    void answer(Connection &c) {
        RequestOrigin origin{[this, socket = c.socket] { return _sockets.caller(socket); }, _tunnel};
        auto reply = replyToReceived(c.bytes, _actions, origin);
        if (!reply) return close(c);
        c.bytes = std::move(*reply);
        c.phase = Phase::Writing;
        c.deadline = nowMs() + kReplySendMs;
        write(c);
    }

    void expire(Ms asOf) {
        for (Connection &c : _connections) {
            if ((c.phase == Phase::Writing || c.phase == Phase::Draining) && c.deadline <= asOf) close(c);
        }
    }

    void close(Connection &c) {
        if (c.phase == Phase::Closed) return;
        _sockets.close(c.socket);
        c.phase = Phase::Closed;
    }

    ListenerSockets &_sockets;
    RefusalLog _refusals;
    CollapsedRefusals _actions;
    TunnelHolder _tunnel;
    std::vector<Connection> _connections;  // in acceptance order
};

bool openListening(ListenerSockets &sockets, ServiceActions &actions) {
    const Ms giveUpAt = nowMs() + kBindRetryWindowMs;
    for (bool logged = false;;) {
        const auto opened = sockets.open();
        if (opened == ListenerSockets::Open::Listening) return true;
        if (opened == ListenerSockets::Open::Failed) return false;
        if (!logged) actions.log(kLogBindFailed);
        logged = true;
        if (sockets.stopRequested() || nowMs() >= giveUpAt) return false;
        sockets.pause(kBindRetryMs);
    }
}

}  // namespace

int runListenerLoop(ListenerSockets &sockets, ServiceActions &actions, const std::string &taskScriptPath) {
    if (!openListening(sockets, actions)) return 1;
    actions.log(listeningMessage(taskScriptPath));
    ConnectionLoop(sockets, actions).run();
    sockets.closeListening();
    actions.log(kLogListenerStopped);
    return 0;
}

}  // namespace vantrel::service
