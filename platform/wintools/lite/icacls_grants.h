#pragma once
// icacls grants ("*S-1-5-11:(OI)(CI)(M)") and the POSIX modes they stand for. Grants to the
// creator owner make a directory one that every local user may add to while each file
// belongs to its writer: sticky and open to all, its files 0600. A grant that lets
// authenticated users modify makes a path writable by every local user. Other grants
// limited to one user, the local system account and the administrators make a path
// owner-only (and hand it to that user when we run as root) - except where files belong to
// their writer already (a sticky directory and its files), which such a grant only adds to.
// A grant to the owner rights is one to whoever owns the path already. Removing the
// authenticated users' grant leaves a path to its owner alone. Inheritance has no POSIX
// counterpart: "/inheritance:r" leaves the mode to the grants given, as on a path whose
// grants are all its own.

#include <optional>
#include <string>
#include <vector>

namespace vantrel::wintools::lite {

struct Grant {
    std::string sid;
    std::string rights;  // F, M, RX, R, W
};

// "[*]<sid>:" followed by any inheritance flags "(OI)" "(CI)" "(IO)" "(NP)" and the rights,
// capital letters and commas, bracketed or not. Rights that stand alone in brackets may look
// like a flag: "S-1-5-18:(OI)(CI)" grants "CI".
std::optional<Grant> parseGrant(const std::string &text);

struct Plan {
    bool creatorOwned = false;   // every local user may add, each file is its writer's
    bool shared = false;         // every local user may write
    long ownerUid = -1;          // the one user of an owner-only grant
    bool othersRemoved = false;  // the authenticated users lose their grant
};

// `removed`: the SIDs of "/remove" (with or without their "*").
Plan planFor(const std::vector<Grant> &grants, const std::vector<std::string> &removed = {});

}  // namespace vantrel::wintools::lite
