#pragma once
// The counters in what WireGuard for Windows' kernel driver (WireGuardNT) hands back for its
// "get" request on an adapter: an interface record, then per peer a peer record followed by
// its allowed-IP records, each 8-byte aligned. The layout is the driver's documented one;
// it is restated here with fixed-size types so that the reading is checked on every host.
// A handshake time is a Windows file time (100 ns since 1601).

#include "service/protocol/tunnel_health.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel::service::nt {

inline constexpr std::uint32_t kPeerHasPublicKey = 1u << 0;

struct alignas(8) InterfaceRecord {
    std::uint32_t flags;
    std::uint16_t listenPort;
    unsigned char privateKey[32];
    unsigned char publicKey[32];
    std::uint32_t peersCount;
};

struct alignas(8) PeerRecord {
    std::uint32_t flags;
    std::uint32_t protocolVersion;
    unsigned char publicKey[32];
    unsigned char presharedKey[32];
    std::uint16_t persistentKeepalive;
    alignas(4) unsigned char endpoint[28];  // SOCKADDR_INET
    std::uint64_t txBytes;
    std::uint64_t rxBytes;
    std::uint64_t lastHandshake;  // file time; 0 before the first
    std::uint32_t allowedIpsCount;
};

struct alignas(8) AllowedIpRecord {
    unsigned char address[16];  // IN_ADDR or IN6_ADDR
    std::uint16_t addressFamily;
    unsigned char cidr;
};

static_assert(sizeof(InterfaceRecord) == 80 && offsetof(InterfaceRecord, peersCount) == 72);
static_assert(sizeof(PeerRecord) == 136 && offsetof(PeerRecord, endpoint) == 76 && offsetof(PeerRecord, txBytes) == 104 &&
              offsetof(PeerRecord, lastHandshake) == 120 && offsetof(PeerRecord, allowedIpsCount) == 128);
static_assert(sizeof(AllowedIpRecord) == 24);

// Seconds since the Unix epoch of a file time; none for 0.
std::optional<std::int64_t> unixSecondsOfFileTime(std::uint64_t fileTime);

// The counters in the driver's answer; none when it is cut short or inconsistent. The keys
// never leave this function.
std::optional<TunnelCounters> countersOfDriverAnswer(std::string_view bytes);

}  // namespace vantrel::service::nt
