/*
 * Turns icacls grant arguments into SID-and-rights pairs, then folds them into a Plan of flags and
 * an owner uid, together with the SIDs given to "/remove". parseGrant splits text at the first
 * colon and peels inheritance flags off the rest. planFor looks at every parsed grant and every
 * removed SID, so all arguments are parsed before planning.
 */
#include "platform/wintools/lite/icacls_grants.h"

#include "platform/host/machine_identity.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vantrel::wintools::lite {
namespace {

constexpr std::string_view kAuthenticatedUsers = "S-1-5-11";
constexpr std::string_view kCreatorOwner = "S-1-3-0";
constexpr std::string_view kOwnerRights = "S-1-3-4";
constexpr std::string_view kLocalSystem = "S-1-5-18";
constexpr std::string_view kAdministrators = "S-1-5-32-544";

// Exact, case-sensitive match of one four-character token, so "(oi)" is not a flag.
bool isInheritanceFlag(std::string_view text) {
    constexpr std::array<std::string_view, 4> kFlags{"(OI)", "(CI)", "(IO)", "(NP)"};
    return std::find(kFlags.begin(), kFlags.end(), text) != kFlags.end();
}

// "F", "(F)", "(F" or "F)": capital letters and commas, an optional bracket on either side.
std::optional<std::string> rightsOf(std::string_view text) {
    // Each bracket is dropped once, independently of the other, which is why half-bracketed text
    // such as "(F" is accepted.
    if (text.starts_with('(')) text.remove_prefix(1);
    if (text.ends_with(')')) text.remove_suffix(1);
    const bool valid = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == ','; });
    return valid ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

std::optional<Grant> parseGrant(const std::string &text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string_view sid = std::string_view(text).substr(0, colon);
    // Only a leading star with something after it is stripped, so a SID of "*" alone stays "*"
    // rather than becoming empty.
    if (sid.size() > 1 && sid.starts_with('*')) sid.remove_prefix(1);
    if (sid.empty()) return std::nullopt;

    std::string_view rest = std::string_view(text).substr(colon + 1);
    std::string_view lastFlag;
    // Trace: "*S-1-5-11:(OI)(CI)(M)" drops two flags and leaves "(M)", giving rights "M".
    while (rest.size() >= 4 && isInheritanceFlag(rest.substr(0, 4))) {
        lastFlag = rest.substr(0, 4);
        rest.remove_prefix(4);
    }
    // Nothing after the flags: the last of them holds the rights.
    const auto rights = rightsOf(rest.empty() ? lastFlag : rest);
    if (!rights) return std::nullopt;
    return Grant{std::string(sid), *rights};
}

Plan planFor(const std::vector<Grant> &grants, const std::vector<std::string> &removed) {
    Plan plan;
    for (std::string_view sid : removed) {
        if (sid.starts_with('*')) sid.remove_prefix(1);
        if (sid == kAuthenticatedUsers) plan.othersRemoved = true;
    }
    for (const Grant &grant : grants) {
        // Any F or M anywhere in the rights counts, so "RX" does not, while "M" or "F,RX" does.
        const bool writes = grant.rights.find_first_of("FM") != std::string::npos;
        if (grant.sid == kAuthenticatedUsers && writes) plan.shared = true;
        if (grant.sid == kCreatorOwner) plan.creatorOwned = true;
        // The owner rights stand for whoever owns the path already: nobody to hand it to.
        const bool wellKnown = grant.sid == kAuthenticatedUsers || grant.sid == kCreatorOwner || grant.sid == kOwnerRights ||
                               grant.sid == kLocalSystem || grant.sid == kAdministrators;
        if (!wellKnown) {
            // With several such grants, the last one decides the owner.
            plan.ownerUid = host::uidOfSid(grant.sid);
        }
    }
    return plan;
}

}  // namespace vantrel::wintools::lite
