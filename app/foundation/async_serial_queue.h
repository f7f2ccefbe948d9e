#pragma once
// Runs overlapping asynchronous operations of one kind one after another, in the order they
// asked: each holds a ticket while it runs and the next starts when the ticket goes away
// (also when the holder throws). The next holder resumes from the event loop, never inside
// the one that just finished, and the queue stays taken meanwhile, so nobody cuts in.

#include "app/foundation/async_event.h"

#include <QCoroTask>
#include <QTimer>

#include <memory>

namespace vantrel {

class AsyncSerialQueue {
public:
    class Ticket {
    public:
        explicit Ticket(std::shared_ptr<AsyncEvent> done) : _done(std::move(done)) {}
        Ticket(Ticket &&other) noexcept = default;
        Ticket &operator=(Ticket &&) = delete;
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        ~Ticket() {
            if (_done) QTimer::singleShot(0, [done = std::move(_done)] { done->set(); });
        }

    private:
        std::shared_ptr<AsyncEvent> _done;
    };

    // Completes when every earlier ticket has been released.
    QCoro::Task<Ticket> acquire() {
        auto previous = _tail;
        auto mine = AsyncEvent::create();
        _tail = mine;
        if (previous) co_await previous->wait();
        co_return Ticket(mine);
    }

private:
    std::shared_ptr<AsyncEvent> _tail;
};

}  // namespace vantrel
