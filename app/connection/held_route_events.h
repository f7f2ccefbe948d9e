#pragma once
// Route events that have to wait. While a dead tunnel swallows every request to the API, the
// events of its mending ("health_lost", "reconnect", the attempts) would be lost; they are
// held back instead and sent once the tunnel is mended or down: in the order they came, one
// after another (so the API stores them in that order), each once. Events that come while
// the held ones are still going out queue behind them. At most kLimit wait; past that the
// oldest are dropped, and the client log says how many.
//
// Sending goes on after the owner is gone; it only needs the send function it was given.

#include "app/connection/route_events.h"

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>

namespace vantrel {

class HeldRouteEvents {
public:
    using Send = std::function<QCoro::Task<>(ServerLocation, RouteEvent)>;
    static constexpr std::size_t kLimit = 64;

    // No send function: every event is dropped.
    explicit HeldRouteEvents(Send send);

    // Sends at once, unless events are held or held ones are still going out.
    void add(ServerLocation server, RouteEvent event);
    // Events from now on wait for release().
    void hold();
    // Sends the waiting events in order, one after another.
    void release();
    bool holding() const { return _queue->held; }

private:
    struct Held {
        ServerLocation server;
        RouteEvent event;
    };
    struct Queue {
        Send send;
        bool held = false;
        bool sending = false;
        std::deque<Held> waiting;
    };
    static QCoro::Task<> _sendInTurn(std::shared_ptr<Queue> queue);

    std::shared_ptr<Queue> _queue;
};

}  // namespace vantrel
