#pragma once
// A one-shot event for coroutines on the UI thread: waiters suspend until set() is called;
// once set, every later wait returns at once. It is how one operation hands its outcome to
// others that overlap it (a shared relay start, a queue of writes, the end of a race).

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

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
        co_await qCoro(this, &AsyncEvent::fired, timeout);
        co_return _set;
    }

signals:
    void fired();

private:
    AsyncEvent() = default;

    bool _set = false;
};

}  // namespace vantrel
