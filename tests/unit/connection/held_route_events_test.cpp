// Route events held back while a dead tunnel swallows them: once released they go out in the
// order they came, one after another, each once; events that come meanwhile queue behind
// them; past the limit the oldest are dropped, and the log says so.

#include "app/connection/held_route_events.h"
#include "tests/support/screen_test_bed.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// A send that waits until the test ends it, resumed directly so the test needs no event loop.
// The awaiter may be copied on its way in: it writes the waiting coroutine into a slot.
using Slot = std::shared_ptr<std::coroutine_handle<>>;
struct Gate {
    Slot slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { *slot = handle; }
    void await_resume() const noexcept {}
};

// Records each send as it starts; a send ends when the test ends it.
struct GatedSends {
    HeldRouteEvents::Send send() {
        return [this](ServerLocation server, RouteEvent event) -> QCoro::Task<> {
            started << server.id + u" "_s + event.stage;
            const Slot slot = std::make_shared<std::coroutine_handle<>>();
            gates << slot;
            co_await Gate{slot};
        };
    }
    void endAll() {
        while (!gates.isEmpty()) gates.takeFirst()->resume();
    }

    QStringList started;
    QList<Slot> gates;
};

ServerLocation server(const QString &id) {
    ServerLocation location;
    location.id = id;
    return location;
}

RouteEvent stage(const QString &name) {
    return RouteEvent{name, true, std::nullopt, std::nullopt, std::nullopt, Json::object()};
}

TEST(HeldRouteEventsTest, ReleasedEventsGoOutInTurnAndLaterOnesQueueBehind) {
    GatedSends sends;
    HeldRouteEvents events(sends.send());
    events.add(server(u"a"_s), stage(u"connected"_s));
    EXPECT_EQ(sends.started, QStringList{u"a connected"_s});  // nothing held: at once
    sends.endAll();

    events.hold();
    events.add(server(u"a"_s), stage(u"health_lost"_s));
    events.add(server(u"a"_s), stage(u"reconnect"_s));
    EXPECT_EQ(sends.started.size(), 1);
    events.release();
    EXPECT_EQ(sends.started.last(), u"a health_lost"_s);  // the next waits for it to end
    events.add(server(u"b"_s), stage(u"reconnected"_s));
    EXPECT_EQ(sends.started.size(), 2);
    sends.endAll();
    EXPECT_EQ(sends.started, (QStringList{u"a connected"_s, u"a health_lost"_s, u"a reconnect"_s, u"b reconnected"_s}));

    // Once all went out, the next is sent at once again.
    events.add(server(u"b"_s), stage(u"connected"_s));
    EXPECT_EQ(sends.started.last(), u"b connected"_s);
    sends.endAll();
    EXPECT_EQ(sends.started.size(), 5);
}

TEST(HeldRouteEventsTest, PastTheLimitTheOldestAreDropped) {
    test::ScreenTestBed bed;
    GatedSends sends;
    HeldRouteEvents events(sends.send());
    events.hold();
    const int count = int(HeldRouteEvents::kLimit) + 2;
    for (int i = 0; i < count; ++i) events.add(server(u"a"_s), stage(u"step"_s + QString::number(i)));
    events.release();
    sends.endAll();
    ASSERT_EQ(sends.started.size(), qsizetype(HeldRouteEvents::kLimit));
    EXPECT_EQ(sends.started.first(), u"a step2"_s);
    EXPECT_EQ(sends.started.last(), u"a step"_s + QString::number(count - 1));
    EXPECT_EQ(bed.clientLog().filter(u"route event dropped while held stage="_s),
              (QStringList{u"route event dropped while held stage=step0"_s, u"route event dropped while held stage=step1"_s}));
}

}  // namespace
}  // namespace vantrel
