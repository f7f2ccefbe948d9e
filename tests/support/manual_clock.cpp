/*
 * Keeps pending entries with a due time, a rising id and a callback. singleShot adds an entry and
 * returns a ManualTimer; destroying that timer removes the entry. advance fires due entries in
 * order of due time, then id, and moves now() to each due time as it goes. sleep is built on
 * singleShot, so a sleeping coroutine resumes only inside advance.
 */
#include "tests/support/manual_clock.h"

#include "app/foundation/async_event.h"

#include <algorithm>

namespace vantrel::test {

class ManualTimer final : public ScreenTimer {
public:
    ManualTimer(ManualClock &clock, quint64 id) : _clock(clock), _id(id) {}
    // Removing by id makes destruction after firing harmless, since the fired entry is already
    // gone.
    ~ManualTimer() override { _clock._cancel(_id); }

private:
    ManualClock &_clock;
    quint64 _id;
};

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration) {
    sleeps.append(duration);
    const std::shared_ptr<AsyncEvent> woken = AsyncEvent::create();
    // The timer is held until the coroutine resumes, so the wake-up stays pending for the whole
    // wait.
    const std::unique_ptr<ScreenTimer> timer = singleShot(duration, [woken] { woken->set(); });
    co_await woken->wait();
}

std::unique_ptr<ScreenTimer> ManualClock::singleShot(std::chrono::milliseconds delay, std::function<void()> fire) {
    const quint64 id = _nextId++;
    _pending.append(Pending{_now + delay, id, std::move(fire)});
    return std::make_unique<ManualTimer>(*this, id);
}

void ManualClock::advance(std::chrono::milliseconds step) {
    const std::chrono::milliseconds target = _now + step;
    for (;;) {
        // E.g. from 0, advance(100) with entries at 30 (id 1), 30 (id 2) and 200 fires id 1, then
        // id 2, at now 30. It leaves 200 pending with now at 100.
        const auto next = std::min_element(_pending.begin(), _pending.end(),
                                           [](const Pending &a, const Pending &b) { return a.due != b.due ? a.due < b.due : a.id < b.id; });
        if (next == _pending.end() || next->due > target) break;
        _now = next->due;
        // The entry is taken out before the call, so a callback may add or cancel timers; any it
        // adds that fall due by the target fire in this same advance.
        const std::function<void()> fire = std::move(next->fire);
        _pending.erase(next);
        fire();
    }
    _now = target;
}

void ManualClock::_cancel(quint64 id) {
    _pending.removeIf([id](const Pending &pending) { return pending.id == id; });
}

}  // namespace vantrel::test
