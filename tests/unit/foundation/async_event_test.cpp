// The one-shot event coroutines wait on: a wait with a time-out is resumed exactly once,
// however its event and its time-out come due, and nothing of it reaches a later wait.

#include "app/foundation/async_event.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

bool runEventsUntil(const std::function<bool()> &done) {
    const QDeadlineTimer limit(30s);
    while (!done() && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

TEST(AsyncEvent, ATimedWaitIsResumedOnceAndLeavesTheNextWaitAlone) {
    struct Case {
        const char *name;
        bool setWithTheTimeOut;
    };
    const Case cases[] = {
        {"set in the same pass of the event loop as the time-out comes due", true},
        {"never set", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto timed = AsyncEvent::create();
        const auto next = AsyncEvent::create();
        // A zero timer started before the wait's own comes due in the same pass, just ahead of it.
        QTimer setter;
        setter.setSingleShot(true);
        QObject::connect(&setter, &QTimer::timeout, timed.get(), &AsyncEvent::set);
        if (c.setWithTheTimeOut) setter.start(0);
        std::optional<bool> timedResult;
        std::optional<bool> nextResult;
        const auto waiter = [&]() -> QCoro::Task<> {
            const bool first = co_await timed->wait(0ms);
            timedResult = first;
            const bool second = co_await next->wait();
            nextResult = second;
        };
        const QCoro::Task<> running = waiter();
        ASSERT_TRUE(runEventsUntil([&] { return timedResult.has_value(); }));
        EXPECT_EQ(*timedResult, c.setWithTheTimeOut);
        // Whatever the first wait left queued is delivered now; it must not resume the second.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(nextResult.has_value());
        next->set();
        ASSERT_TRUE(runEventsUntil([&] { return nextResult.has_value(); }));
        EXPECT_TRUE(*nextResult);
    }
}

}  // namespace
}  // namespace vantrel
