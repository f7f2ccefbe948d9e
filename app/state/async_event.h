#pragma once
// A one-shot event for coroutines on the UI thread: waiters suspend until set() is called;
// once set, every later wait returns at once. It is how one operation hands its outcome to
// others that overlap it (a shared relay start, a queue of writes, the end of a race).

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <chrono>

namespace vantrel {

class AsyncEvent : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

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
    bool _set = false;
};

}  // namespace vantrel
