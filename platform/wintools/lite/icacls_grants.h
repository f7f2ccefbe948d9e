#pragma once
// icacls grants ("*S-1-5-11:(OI)(CI)(M)") and the POSIX modes they stand for. A grant that
// lets authenticated users modify makes a path writable by every local user; grants limited
// to one user, the local system account and the administrators make it owner-only (and hand
// it to that user when we run as root).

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
    bool shared = false;  // every local user may write
    long ownerUid = -1;   // the one user of an owner-only grant
};

Plan planFor(const std::vector<Grant> &grants);

}  // namespace vantrel::wintools::lite
