// Refused requests collapsed in the backend log: one line when a kind of refusal first comes,
// one line with the count when its interval is over.

#include "service/protocol/refusal_log.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::service {
namespace {

const std::string kMismatch = "protected request denied: local service token mismatch";
const std::string kMissing = "protected request denied: local service token missing";

TEST(RefusalLogTest, OneLinePerKindAndIntervalThenTheCount) {
    enum class Step { Record, FlushDue, FlushAll };
    struct Event {
        Step step;
        std::int64_t atMs;
        std::string message;
        std::vector<std::string> written;  // the lines this event writes
    };
    const std::vector<Event> timeline{
        {Step::Record, 1000, kMismatch, {kMismatch}},
        {Step::Record, 1001, kMismatch, {}},
        {Step::Record, 2000, kMissing, {kMissing}},  // another kind has its own interval
        {Step::Record, 60999, kMismatch, {}},
        {Step::FlushDue, 60999, {}, {}},
        {Step::FlushDue, 61000, {}, {kMismatch + " repeated=2 interval=60s"}},
        {Step::Record, 61500, kMismatch, {kMismatch}},  // a new interval begins with the line itself
        {Step::FlushDue, 62000, {}, {}},                // the missing kind came only once: no count
        {Step::Record, 62001, kMissing, {kMissing}},
        {Step::Record, 70000, kMismatch, {}},
        {Step::Record, 121500, kMismatch, {kMismatch + " repeated=1 interval=60s", kMismatch}},
        {Step::Record, 121600, kMismatch, {}},
        {Step::FlushAll, 121700, {}, {kMismatch + " repeated=1 interval=60s"}},
    };
    std::vector<std::string> lines;
    RefusalLog log([&](const std::string &line) { lines.push_back(line); });
    for (const Event &event : timeline) {
        SCOPED_TRACE(event.atMs);
        lines.clear();
        if (event.step == Step::Record) log.record(event.message, event.atMs);
        if (event.step == Step::FlushDue) log.flushDue(event.atMs);
        if (event.step == Step::FlushAll) log.flushAll();
        EXPECT_EQ(lines, event.written);
    }
    EXPECT_EQ(log.nextDueMs(), std::nullopt);
}

TEST(RefusalLogTest, NextDueIsTheEarliestEndOfAnOpenInterval) {
    RefusalLog log([](const std::string &) {});
    EXPECT_EQ(log.nextDueMs(), std::nullopt);
    log.record(kMissing, 5000);
    log.record(kMismatch, 3000);
    EXPECT_EQ(log.nextDueMs(), 63000);
    log.flushDue(63000);
    EXPECT_EQ(log.nextDueMs(), 65000);
}

}  // namespace
}  // namespace vantrel::service
