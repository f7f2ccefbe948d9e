#pragma once
// Refused requests cost the backend log one line per interval, not one each: anyone on the
// machine may send them, and the log is never rotated. The first refusal of a kind is
// written as it is; further ones of that kind within the interval are counted and written
// as one line when the interval ends (or the listener stops):
//   "<message> repeated=<count> interval=60s"

#include "service/protocol/service_log.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vantrel::service {

inline constexpr std::int64_t kRefusalLogIntervalMs = 60000;

std::string repeatedRefusalMessage(const std::string &message, unsigned long count);

class RefusalLog {
public:
    explicit RefusalLog(ServiceLogSink sink);

    // `nowMs` is any monotonic clock in milliseconds.
    void record(const std::string &message, std::int64_t nowMs);
    // Writes the counts of intervals that have ended by `nowMs`.
    void flushDue(std::int64_t nowMs);
    // Writes every count now, whether its interval has ended or not.
    void flushAll();
    // When the next interval ends, if one is open.
    std::optional<std::int64_t> nextDueMs() const;

private:
    struct Interval {
        std::int64_t startedMs;
        unsigned long repeated = 0;
    };
    void close(std::map<std::string, Interval>::iterator interval);

    ServiceLogSink _sink;
    std::map<std::string, Interval> _open;  // by message
};

}  // namespace vantrel::service
