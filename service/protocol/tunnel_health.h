#pragma once
// How the service judges the managed tunnel from WireGuard's own counters, the same on every
// host. WireGuard never says that a tunnel is down, but it leaves a trace: a peer that still
// answers sends something back within seconds of any data sent to it (at the latest its
// passive keepalive after 10 s, or the answer to the handshake WireGuard starts 15 s after
// data went unanswered). So the service reads the newest handshake and the byte counters
// every second and watches for sent bytes that get no received bytes in return.
//
// What counts as sent: more than one keepalive's worth (32 bytes) between two readings. A
// peer never answers a keepalive, so a healthy idle tunnel with PersistentKeepalive never
// looks unanswered; a tunnel without any traffic at all is healthy however old its
// handshake is. How long the tunnel has gone unanswered is the window from the first
// reading that saw bytes sent after the last received ones to the latest such reading:
// sending has to go on while nothing comes back. A lone packet followed by quiet (two
// keepalives within one reading, a handshake answer whose confirmation crossed a reading)
// opens no window; a silent server keeps it growing, if only because WireGuard retries its
// handshake every 5 s once data went unanswered.
//
// Verdicts, in this order:
//   dead     sent bytes unanswered for 20 s (WireGuard's own handshake retries unanswered
//            too), or for 10 s while there is no handshake younger than 180 s (the session
//            keys have expired, so every attempt was a fresh handshake)
//   suspect  sent bytes unanswered for 5 s
//   healthy  otherwise
// and for the answer when there is nothing to judge: "no_tunnel" (no tunnel is running) and
// "unknown" (the tunnel service runs but its counters cannot be read).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::service {

inline constexpr std::uint64_t kKeepaliveBytes = 32;
inline constexpr std::int64_t kSuspectAfterSeconds = 5;
inline constexpr std::int64_t kDeadAfterSeconds = 20;
inline constexpr std::int64_t kDeadWithoutSessionAfterSeconds = 10;
// WireGuard's REJECT_AFTER_TIME: past it the session's keys are no longer used.
inline constexpr std::int64_t kSessionLifetimeSeconds = 180;

// One reading of the tunnel: the newest handshake of any peer and the bytes of all peers.
struct TunnelCounters {
    std::optional<std::int64_t> lastHandshakeUnix;  // seconds since the epoch; none before the first
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    std::string peerKeys;  // the peers' public keys, so a replaced peer starts afresh

    bool operator==(const TunnelCounters &) const = default;
};

// The counters in the text of a WireGuard configuration protocol "get=1" answer (the UAPI
// of wireguard-go and of WireGuard for Windows' userspace implementation); none unless the
// answer ends with "errno=0". Private and preshared keys are skipped, never kept.
std::optional<TunnelCounters> parseUapiCounters(std::string_view text);

// A reading through WireGuard's configuration interface: the request, and whether more of
// its answer is to come (it ends with an empty line; past what a tunnel with a few peers
// says, reading stops).
inline constexpr std::string_view kUapiGetRequest = "get=1\n\n";
inline bool uapiAnswerIncomplete(const std::string &answer) {
    constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
    return answer.find("\n\n") == std::string::npos && answer.size() < kMaxAnswerBytes;
}

enum class TunnelVerdict { NoTunnel, Unknown, Healthy, Suspect, Dead };
const char *tunnelVerdictName(TunnelVerdict verdict);

struct TunnelHealthReport {
    TunnelVerdict verdict = TunnelVerdict::NoTunnel;
    std::optional<std::int64_t> handshakeAgeSeconds;
    std::int64_t rxStalledSeconds = 0;
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    std::uint64_t networkChanges = 0;

    bool operator==(const TunnelHealthReport &) const = default;
};

// Follows one tunnel across readings. Counters that go back, or other peers, mean another
// tunnel: it starts afresh. Not thread-safe (TunnelWatch guards it).
class TunnelHealthTracker {
public:
    // A reading (none: no readable tunnel) taken at `steadyMs` (any monotonic clock) and
    // `unixSeconds` (wall time, for the handshake's age).
    void record(const std::optional<TunnelCounters> &reading, std::int64_t steadyMs, std::int64_t unixSeconds);
    // The verdict as of the last reading; NoTunnel before any or after a failed one.
    TunnelHealthReport report() const;

private:
    std::optional<TunnelCounters> _last;
    std::int64_t _lastUnixSeconds = 0;
    // The first and the latest reading that saw bytes sent since received bytes last moved.
    std::optional<std::int64_t> _unansweredSinceMs;
    std::int64_t _unansweredUntilMs = 0;
};

}  // namespace vantrel::service
