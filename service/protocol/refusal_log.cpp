#include "service/protocol/refusal_log.h"

namespace vantrel::service {

std::string repeatedRefusalMessage(const std::string &message, unsigned long count) {
    return message + " repeated=" + std::to_string(count) + " interval=" + std::to_string(kRefusalLogIntervalMs / 1000) + "s";
}

RefusalLog::RefusalLog(ServiceLogSink sink) : _sink(std::move(sink)) {}

void RefusalLog::record(const std::string &message, std::int64_t nowMs) {
    flushDue(nowMs);
    const auto [interval, opened] = _open.try_emplace(message, Interval{nowMs});
    if (opened) {
        _sink(message);
    } else {
        ++interval->second.repeated;
    }
}

void RefusalLog::flushDue(std::int64_t nowMs) {
    for (auto it = _open.begin(); it != _open.end();) {
        const auto next = std::next(it);
        if (nowMs - it->second.startedMs >= kRefusalLogIntervalMs) close(it);
        it = next;
    }
}

void RefusalLog::flushAll() {
    while (!_open.empty()) close(_open.begin());
}

std::optional<std::int64_t> RefusalLog::nextDueMs() const {
    std::optional<std::int64_t> due;
    for (const auto &[message, interval] : _open) {
        const std::int64_t end = interval.startedMs + kRefusalLogIntervalMs;
        if (!due || end < *due) due = end;
    }
    return due;
}

void RefusalLog::close(std::map<std::string, Interval>::iterator interval) {
    if (interval->second.repeated > 0) _sink(repeatedRefusalMessage(interval->first, interval->second.repeated));
    _open.erase(interval);
}

}  // namespace vantrel::service
