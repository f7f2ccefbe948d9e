#pragma once
// Who is asking, and whose the tunnel is. Every local user may read the token, so the token
// alone says only that a request comes from this machine. The host names the user behind
// each connection (a decimal uid on Linux, a SID on Windows); the service then connects
// only a configuration file of that user (or of an administrator), and takes the machine's
// one tunnel down, or replaces it, or removes another user's file from the shared
// directories, only for the user who brought the tunnel up, an administrator, or anyone
// once that tunnel's configuration file is gone or no tunnel runs.

#include <optional>
#include <string>

namespace vantrel::service {

// The local user behind a connection.
struct Caller {
    std::string user;
    bool administrator = false;
};

// An entry of the shared data directory as it is, links not followed.
struct SharedFileFacts {
    std::string owner;  // named like Caller::user
    bool ownerIsAdministrator = false;
    bool plain = false;  // a regular file with no other name
};

// Whose the running tunnel is, and whose the configuration file was that it was started
// from. Only its owner (or an administrator) can replace a file in the shared directory, so
// while a file of that owner is there, it is that configuration (rewritten, perhaps).
struct TunnelClaim {
    std::string user;
    std::string configOwner;  // empty when it was started without one
};

// What the service remembers of the tunnel between requests. Forgotten when the service
// restarts; the configuration file the tunnel runs from then names its holder.
class TunnelHolder {
public:
    void take(TunnelClaim claim) { _claim = std::move(claim); }
    void release() { _claim.reset(); }
    const std::optional<TunnelClaim> &claim() const { return _claim; }

private:
    std::optional<TunnelClaim> _claim;
};

}  // namespace vantrel::service
