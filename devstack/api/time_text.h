#pragma once
// UTC time stamps as the API writes them ("2026-03-05T21:00:00.123Z") and an injectable
// clock, so expiry rules can be checked without waiting.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace vantrel::devstack {

using TimePoint = std::chrono::system_clock::time_point;
using Clock = std::function<TimePoint()>;

inline Clock systemClock() {
    return [] { return std::chrono::system_clock::now(); };
}

std::string isoUtc(TimePoint time);
// Reads what isoUtc writes (milliseconds optional); none for anything else.
std::optional<TimePoint> parseIsoUtc(const std::string &text);

}  // namespace vantrel::devstack
