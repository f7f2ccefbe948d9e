/*
 * Reads a /health reply into TunnelHealth and names verdicts. One table maps each verdict to its
 * wire name and is used in both directions. A checked integer reader rejects values of the wrong
 * kind or out of range, so a reply that lacks any required number gives no record.
 */
#include "app/backend/tunnel_health.h"

#include <array>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

struct VerdictName {
    TunnelVerdict verdict;
    const char *name;
};

// Parsing and naming both use this one table, so a new verdict needs only one entry here.
constexpr std::array kVerdictNames{
    VerdictName{TunnelVerdict::NoTunnel, "no_tunnel"}, VerdictName{TunnelVerdict::Unknown, "unknown"},
    VerdictName{TunnelVerdict::Healthy, "healthy"},    VerdictName{TunnelVerdict::Suspect, "suspect"},
    VerdictName{TunnelVerdict::Dead, "dead"},
};

std::optional<TunnelVerdict> verdictNamed(const Json &value) {
    // The comparison is exact and case-sensitive. Any other string, or a value that is not a
    // string, gives none.
    if (!value.is_string()) return std::nullopt;
    for (const VerdictName &entry : kVerdictNames) {
        if (value.get<std::string>() == entry.name) return entry.verdict;
    }
    return std::nullopt;
}

template <typename Number>
std::optional<Number> numberOf(const Json &object, const char *key) {
    const auto value = jsonMember(object, key);
    // Floating-point values such as 3.0 are refused: only integer JSON numbers pass.
    if (!value || !value->is_number_integer()) return std::nullopt;
    if constexpr (std::is_unsigned_v<Number>) {
        // An unsigned target takes only numbers stored as unsigned, so an rxBytes of -1 is refused
        // instead of wrapping.
        if (!value->is_number_unsigned()) return std::nullopt;
    } else if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return value->get<Number>();
}

}  // namespace

std::optional<TunnelHealth> tunnelHealthFromJson(const Json &object) {
    const auto verdict = jsonMember(object, "verdict");
    const auto judged = verdict ? verdictNamed(*verdict) : std::nullopt;
    const auto stalled = numberOf<qint64>(object, "rxStalledSeconds");
    const auto rx = numberOf<quint64>(object, "rxBytes");
    const auto tx = numberOf<quint64>(object, "txBytes");
    const auto changes = numberOf<quint64>(object, "networkChanges");
    if (!judged || !stalled || !rx || !tx || !changes) return std::nullopt;
    // handshakeAgeSeconds is the only optional member. When it is absent or malformed it stays
    // empty instead of failing the whole record.
    TunnelHealth health{*judged, numberOf<qint64>(object, "handshakeAgeSeconds"), *stalled, *rx, *tx, *changes};
    return health;
}

QString tunnelVerdictName(TunnelVerdict verdict) {
    for (const VerdictName &entry : kVerdictNames) {
        if (entry.verdict == verdict) return QString::fromLatin1(entry.name);
    }
    // Reached only for a value outside the enum, since the table holds all five enumerators.
    return u"unknown"_s;
}

}  // namespace vantrel
