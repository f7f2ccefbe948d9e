#include "app/backend/backend_clock.h"

#include <QCoroTimer>

namespace vantrel {
namespace {

class TimerBackendClock final : public BackendClock {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { co_await QCoro::sleepFor(duration); }
};

}  // namespace

std::shared_ptr<BackendClock> BackendClock::timer() {
    return std::make_shared<TimerBackendClock>();
}

}  // namespace vantrel
