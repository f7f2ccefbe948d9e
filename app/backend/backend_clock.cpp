/*
 * Gives BackendClock its real implementation, which BackendClock::timer hands out: sleep suspends
 * the calling coroutine on the event loop for the duration, and now reads the steady clock as
 * milliseconds, so only differences between readings carry meaning.
 */
#include "app/backend/backend_clock.h"

#include <QCoroTimer>

#include <chrono>

namespace vantrel {
namespace {

class TimerBackendClock final : public BackendClock {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { co_await QCoro::sleepFor(duration); }
    std::chrono::milliseconds now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
};

}  // namespace

std::shared_ptr<BackendClock> BackendClock::timer() {
    return std::make_shared<TimerBackendClock>();
}

}  // namespace vantrel
