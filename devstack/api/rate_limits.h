#pragma once
// Limits on what may be tried against one e-mail address, or from one client address,
// within a window: e-mail code requests and failed code checks. Without them a 4-digit code
// falls to guessing with fresh codes on demand. The events live in the state document
// (section "rateLimits"), so the primary and the fallback instance count together.

#include "reply.h"
#include "time_text.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::devstack {

inline constexpr std::chrono::seconds kRateWindow{15 * 60};

struct RateRule {
    const char *name;
    int limit;  // events allowed within kRateWindow
};

inline constexpr RateRule kCodeRequestsPerEmail{"code requests per email", 5};
inline constexpr RateRule kCodeRequestsPerClient{"code requests per client", 20};
inline constexpr RateRule kFailedChecksPerEmail{"failed code checks per email", 10};
inline constexpr RateRule kFailedChecksPerClient{"failed code checks per client", 30};

// One rule applied to one address.
struct RateKey {
    const RateRule &rule;
    std::string key;
};

class RateLimits {
public:
    // Forgets the events that have left the window (the section exists afterwards).
    RateLimits(Json &state, TimePoint now);

    // The 429 answer when one of the keys has used up its rule (Retry-After: until the
    // event that frees it leaves the window); none when all allow one more event.
    std::optional<Reply> refusal(const std::vector<RateKey> &keys, const std::string &what) const;
    void count(const std::vector<RateKey> &keys);

private:
    long long nowSeconds() const;
    const Json *events(const RateKey &key) const;

    // Not a reference into it: adding a section to the document may move the others.
    Json &_state;
    TimePoint _now;
};

}  // namespace vantrel::devstack
