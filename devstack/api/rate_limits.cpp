/*
 * Counts attempts per rule and key in the state document and refuses a key once it has used up its
 * rule within the sliding window. The constructor prunes the section to the window before anything
 * reads it. refusal only inspects and never records, so an attempt counts only when count is
 * called for it. Both use the single time given at construction.
 */
#include "rate_limits.h"

#include <algorithm>

namespace vantrel::devstack {
namespace {

Json &rateSection(Json &state) {
    // A missing or non-object section becomes an empty object, so later lookups can always index
    // into it.
    if (!state.contains("rateLimits") || !state["rateLimits"].is_object()) state["rateLimits"] = Json::object();
    return state["rateLimits"];
}

// Event times (seconds since the epoch, oldest first) newer than `since`.
Json recentEvents(const Json &events, long long since) {
    Json kept = Json::array();
    if (!events.is_array()) return kept;
    for (const Json &at : events) {
        // Non-integer entries are dropped, and an event exactly at `since` has already left the
        // window.
        if (at.is_number_integer() && at.get<long long>() > since) kept.push_back(at);
    }
    return kept;
}

}  // namespace

RateLimits::RateLimits(Json &state, TimePoint now) : _state(state), _now(now) {
    const long long since = nowSeconds() - kRateWindow.count();
    Json kept = Json::object();
    for (const auto &[rule, keys] : rateSection(_state).items()) {
        if (!keys.is_object()) continue;
        for (const auto &[key, events] : keys.items()) {
            Json recent = recentEvents(events, since);
            // Keys with no recent events, rules left empty and rules that are not objects are not
            // copied, so the section holds only live counts.
            if (!recent.empty()) kept[rule][key] = std::move(recent);
        }
    }
    rateSection(_state) = std::move(kept);
}

std::optional<Reply> RateLimits::refusal(const std::vector<RateKey> &keys, const std::string &what) const {
    for (const RateKey &key : keys) {
        const Json *counted = events(key);
        // A key with no events yet, or fewer than its limit, allows one more; the first exhausted
        // key in the list decides the answer.
        if (!counted || static_cast<int>(counted->size()) < key.rule.limit) continue;
        // The oldest event that still fills the rule frees a place when it leaves the window.
        const long long freedAt =
            (*counted)[counted->size() - static_cast<std::size_t>(key.rule.limit)].get<long long>() + kRateWindow.count();
        Reply reply = errorReply(429, "too many " + what + "; try again later");
        // Example: limit 5, events at 100, 200, 300, 400 and 500, now 600: index 0 frees at 100 +
        // 900 = 1000, so Retry-After is 400. The floor of 1 keeps it positive when that moment has
        // just passed.
        reply.retryAfterSeconds = std::max(1LL, freedAt - nowSeconds());
        return reply;
    }
    return std::nullopt;
}

void RateLimits::count(const std::vector<RateKey> &keys) {
    // Creates the rule and key entries on first use and appends the construction time, which
    // refusal later reads as the newest event.
    for (const RateKey &key : keys) rateSection(_state)[key.rule.name][key.key].push_back(nowSeconds());
}

long long RateLimits::nowSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(_now.time_since_epoch()).count();
}

const Json *RateLimits::events(const RateKey &key) const {
    // Indexes the section without checking for it, because the constructor always leaves it in
    // place.
    const Json &section = _state["rateLimits"];
    const auto rule = section.find(key.rule.name);
    if (rule == section.end()) return nullptr;
    const auto events = rule->find(key.key);
    return events == rule->end() ? nullptr : &*events;
}

}  // namespace vantrel::devstack
