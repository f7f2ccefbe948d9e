#pragma once
// A UI clock that moves only when the test says so: sleeps and timers fire, in the order
// they fall due, inside advance(). Each requested sleep is kept.

#include "app/shell/screen_clock.h"

#include <QList>

#include <chrono>
#include <functional>

namespace vantrel::test {

class ManualClock final : public ScreenClock {
public:
    std::chrono::milliseconds now() const override { return _now; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    std::unique_ptr<ScreenTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override;

    // Moves time on by `step`, firing whatever falls due on the way.
    void advance(std::chrono::milliseconds step);
    // Timers and sleeps not yet fired.
    int pendingCount() const { return int(_pending.size()); }

    QList<std::chrono::milliseconds> sleeps;

private:
    friend class ManualTimer;
    struct Pending {
        std::chrono::milliseconds due;
        quint64 id;
        std::function<void()> fire;
    };
    void _cancel(quint64 id);

    std::chrono::milliseconds _now{0};
    quint64 _nextId = 1;
    QList<Pending> _pending;
};

}  // namespace vantrel::test
