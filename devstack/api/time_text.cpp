/*
 * Converts between system_clock time points and ISO-8601 UTC text with millisecond precision,
 * using the C calendar functions for the date arithmetic.
 */
#include "time_text.h"

#include <cstdio>
#include <ctime>

namespace vantrel::devstack {

std::string isoUtc(TimePoint time) {
    // duration_cast drops sub-millisecond parts toward zero, so formatting and then parsing gives
    // back the time cut to the millisecond.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis % 1000));
    return text;
}

std::optional<TimePoint> parseIsoUtc(const std::string &text) {
    std::tm parts{};
    int millis = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour, &parts.tm_min,
                    &parts.tm_sec, &consumed) != 6)
        return std::nullopt;
    std::string rest = text.substr(static_cast<size_t>(consumed));
    if (!rest.empty() && rest[0] == '.') {
        int digits = 0;
        if (std::sscanf(rest.c_str(), ".%3d%n", &millis, &digits) != 1) return std::nullopt;
        rest = rest.substr(static_cast<size_t>(digits));
    }
    // The only things allowed after the seconds are one optional fraction and a final Z; anything
    // else, such as an offset, makes the text invalid.
    if (rest != "Z") return std::nullopt;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm reads the fields as UTC, unlike mktime, which would apply the local zone.
    const std::time_t seconds = timegm(&parts);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(millis);
}

}  // namespace vantrel::devstack
