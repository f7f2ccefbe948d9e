/*
 * Sends route events either at once or through a shared queue that holds them back. add() sends
 * directly only while nothing is held or draining, so no event overtakes a waiting one. release()
 * starts one detached drain that sends the waiting events in order and stops when a new hold
 * arrives. The queue lives behind a shared pointer, so a drain still running after the owner is
 * destroyed keeps it alive.
 */
#include "app/connection/held_route_events.h"

#include "app/foundation/client_log.h"
#include "app/foundation/operation.h"

namespace vantrel {

using namespace Qt::StringLiterals;

HeldRouteEvents::HeldRouteEvents(Send send) : _queue(std::make_shared<Queue>()) {
    _queue->send = std::move(send);
}

void HeldRouteEvents::add(ServerLocation server, RouteEvent event) {
    if (!_queue->send) return;
    // While held or draining, a direct send here could reach the API before older waiting events,
    // so the event queues behind them.
    if (!_queue->held && !_queue->sending) {
        startDetached(u"_reportRouteEvent"_s, _queue->send(std::move(server), std::move(event)));
        return;
    }
    // Full queue: the oldest event is dropped and its stage is logged before the new one goes in.
    if (_queue->waiting.size() == kLimit) {
        const QString dropped = _queue->waiting.front().event.stage;
        _queue->waiting.pop_front();
        startDetached(u"route event drop log"_s, appendCorlixClientLog(u"route event dropped while held stage="_s + dropped));
    }
    _queue->waiting.push_back({std::move(server), std::move(event)});
}

void HeldRouteEvents::hold() {
    _queue->held = true;
}

void HeldRouteEvents::release() {
    _queue->held = false;
    // A drain already running picks up the waiting events itself, so a second one would only
    // interleave sends.
    if (_queue->sending || _queue->waiting.empty()) return;
    _queue->sending = true;
    startDetached(u"held route events"_s, _sendInTurn(_queue));
}

QCoro::Task<> HeldRouteEvents::_sendInTurn(std::shared_ptr<Queue> queue) {
    // Clears sending however the loop ends, including a hold that breaks it off or a failed send.
    struct Ended {
        Queue &queue;
        ~Ended() { queue.sending = false; }
    } ended{*queue};
    // A hold that comes back meanwhile keeps the rest for its own release.
    while (!queue->held && !queue->waiting.empty()) {
        Held next = std::move(queue->waiting.front());
        queue->waiting.pop_front();
        const Send send = queue->send;
        co_await send(std::move(next.server), std::move(next.event));
    }
}

}  // namespace vantrel
