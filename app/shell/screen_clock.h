#pragma once
// Time as the screens see it: a monotonic "now", waits and one-shot timers, all on the UI
// thread. The product uses the event loop's timers; tests swap in a clock that moves only
// when the test says so, so a 850 ms minimum or a 350 ms debounce is checked exactly and at
// once.

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel {

// A started one-shot timer; destroying it cancels it.
class ScreenTimer {
public:
    virtual ~ScreenTimer() = default;
};

class ScreenClock {
public:
    virtual ~ScreenClock() = default;

    // Monotonic time; only differences mean anything.
    virtual std::chrono::milliseconds now() const = 0;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;
    // Calls `fire` once after `delay` unless the returned timer is destroyed first. `fire`
    // may destroy the timer that called it.
    virtual std::unique_ptr<ScreenTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    // The event loop's timers and a steady clock.
    static std::shared_ptr<ScreenClock> system();
};

}  // namespace vantrel
