#pragma once
// A one-shot event for coroutines on the UI thread: waiters suspend until set() is called;
// once set, every later wait returns at once. It is how one operation hands its outcome to
// others that overlap it (a shared relay start, a queue of writes, the end of a race).

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

namespace vantrel {

class AsyncEvent : public QObject {
    Q_OBJECT
public:
    // Waiters resume inside set(), so whoever owns the event may be done with it before
    // set() has returned: it is deleted later, from the event loop, never in its own signal.
    static std::shared_ptr<AsyncEvent> create() {
        return std::shared_ptr<AsyncEvent>(new AsyncEvent, [](AsyncEvent *event) { event->deleteLater(); });
    }

    bool isSet() const { return _set; }

    void set() {
        if (_set) return;
        _set = true;
        emit fired();
    }

    // True when the event is set, false when the time-out (if any) passed first.
    QCoro::Task<bool> wait(std::chrono::milliseconds timeout = std::chrono::milliseconds{-1}) {
        if (_set) co_return true;
        if (timeout.count() < 0) {
            co_await qCoro(this, &AsyncEvent::fired);
            co_return _set;
        }
        // Not QCoro's own time-out: when the timer and the event come due together, the
        // event's queued resumption is still delivered after the timer has resumed the
        // waiter, into an awaiter that is gone. Here whichever comes first sets a wake-up of
        // this wait alone, which resumes it exactly once.
        const std::shared_ptr<AsyncEvent> wake = create();
        QObject::connect(this, &AsyncEvent::fired, wake.get(), &AsyncEvent::set);
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, wake.get(), &AsyncEvent::set);
        timer.start(timeout);
        co_await qCoro(wake.get(), &AsyncEvent::fired);
        co_return _set;
    }

signals:
    void fired();

private:
    AsyncEvent() = default;

    bool _set = false;
};

}  // namespace vantrel
