#pragma once
// The deliberate pauses of the tunnel backend (between status checks, after a stop) and the
// time it measures waits by. The pauses are timer waits on the UI thread; tests swap in a
// clock that returns at once and keeps the requested waits (its time moves only by them),
// so a run through every loop takes milliseconds.

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace vantrel {

class BackendClock {
public:
    virtual ~BackendClock() = default;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;
    // A monotonic time.
    virtual std::chrono::milliseconds now() const = 0;

    // A timer on the current thread's event loop.
    static std::shared_ptr<BackendClock> timer();
};

}  // namespace vantrel
