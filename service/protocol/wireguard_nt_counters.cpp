#include "service/protocol/wireguard_nt_counters.h"

#include <algorithm>
#include <cstring>

namespace vantrel::service::nt {
namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 11644473600;
constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000;

std::string hex(const unsigned char *bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xf];
    }
    return text;
}

template <typename Record>
std::optional<Record> recordAt(std::string_view bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(Record)) return std::nullopt;
    Record record;
    std::memcpy(&record, bytes.data() + offset, sizeof record);
    return record;
}

}  // namespace

std::optional<std::int64_t> unixSecondsOfFileTime(std::uint64_t fileTime) {
    if (fileTime == 0) return std::nullopt;
    return static_cast<std::int64_t>(fileTime / kFileTimeTicksPerSecond) - kFileTimeEpochOffset;
}

std::optional<TunnelCounters> countersOfDriverAnswer(std::string_view bytes) {
    const auto interface = recordAt<InterfaceRecord>(bytes, 0);
    if (!interface) return std::nullopt;
    TunnelCounters counters;
    std::size_t offset = sizeof(InterfaceRecord);
    for (std::uint32_t i = 0; i < interface->peersCount; ++i) {
        const auto peer = recordAt<PeerRecord>(bytes, offset);
        if (!peer) return std::nullopt;
        counters.rxBytes += peer->rxBytes;
        counters.txBytes += peer->txBytes;
        if (peer->flags & kPeerHasPublicKey) {
            if (!counters.peerKeys.empty()) counters.peerKeys += ',';
            counters.peerKeys += hex(peer->publicKey, sizeof peer->publicKey);
        }
        if (const auto handshake = unixSecondsOfFileTime(peer->lastHandshake); handshake && *handshake > 0) {
            counters.lastHandshakeUnix = std::max(counters.lastHandshakeUnix.value_or(0), *handshake);
        }
        const std::uint64_t allowedIps = std::uint64_t(peer->allowedIpsCount) * sizeof(AllowedIpRecord);
        if (allowedIps > bytes.size()) return std::nullopt;
        offset += sizeof(PeerRecord) + static_cast<std::size_t>(allowedIps);
    }
    if (offset > bytes.size()) return std::nullopt;
    return counters;
}

}  // namespace vantrel::service::nt
