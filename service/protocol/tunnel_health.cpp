#include "service/protocol/tunnel_health.h"

#include <algorithm>
#include <charconv>

namespace vantrel::service {
namespace {

std::optional<std::uint64_t> unsignedNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Seconds since `sinceMs`, whole seconds.
std::int64_t secondsBetween(std::int64_t sinceMs, std::int64_t nowMs) {
    return std::max<std::int64_t>(0, (nowMs - sinceMs) / 1000);
}

TunnelVerdict judge(std::int64_t unansweredSeconds, const std::optional<std::int64_t> &handshakeAge) {
    const bool sessionExpired = !handshakeAge || *handshakeAge > kSessionLifetimeSeconds;
    if (unansweredSeconds >= kDeadAfterSeconds) return TunnelVerdict::Dead;
    if (sessionExpired && unansweredSeconds >= kDeadWithoutSessionAfterSeconds) return TunnelVerdict::Dead;
    if (unansweredSeconds >= kSuspectAfterSeconds) return TunnelVerdict::Suspect;
    return TunnelVerdict::Healthy;
}

}  // namespace

std::optional<TunnelCounters> parseUapiCounters(std::string_view text) {
    TunnelCounters counters;
    std::int64_t newestHandshake = 0;
    bool ended = false;
    while (!text.empty() && !ended) {
        const auto lineEnd = text.find('\n');
        if (lineEnd == std::string_view::npos) return std::nullopt;  // cut short
        const std::string_view line = text.substr(0, lineEnd);
        text.remove_prefix(lineEnd + 1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "errno") {
            if (value != "0") return std::nullopt;
            ended = true;
        } else if (key == "public_key") {
            if (!counters.peerKeys.empty()) counters.peerKeys += ',';
            counters.peerKeys += value;
        } else if (key == "last_handshake_time_sec") {
            newestHandshake = std::max<std::int64_t>(newestHandshake, static_cast<std::int64_t>(unsignedNumber(value).value_or(0)));
        } else if (key == "rx_bytes") {
            counters.rxBytes += unsignedNumber(value).value_or(0);
        } else if (key == "tx_bytes") {
            counters.txBytes += unsignedNumber(value).value_or(0);
        }
    }
    if (!ended) return std::nullopt;
    if (newestHandshake > 0) counters.lastHandshakeUnix = newestHandshake;
    return counters;
}

const char *tunnelVerdictName(TunnelVerdict verdict) {
    switch (verdict) {
    case TunnelVerdict::NoTunnel:
        return "no_tunnel";
    case TunnelVerdict::Unknown:
        return "unknown";
    case TunnelVerdict::Healthy:
        return "healthy";
    case TunnelVerdict::Suspect:
        return "suspect";
    case TunnelVerdict::Dead:
        return "dead";
    }
    return "unknown";
}

void TunnelHealthTracker::record(const std::optional<TunnelCounters> &reading, std::int64_t steadyMs, std::int64_t unixSeconds) {
    if (!reading) {
        _last.reset();
        _unansweredSinceMs.reset();
        return;
    }
    const bool sameTunnel =
        _last && reading->peerKeys == _last->peerKeys && reading->rxBytes >= _last->rxBytes && reading->txBytes >= _last->txBytes;
    if (!sameTunnel) {
        _unansweredSinceMs.reset();
    } else if (reading->rxBytes > _last->rxBytes) {
        _unansweredSinceMs.reset();
    } else if (reading->txBytes - _last->txBytes > kKeepaliveBytes) {
        // Sent some time since the last reading; counted from now, so never judged too early.
        if (!_unansweredSinceMs) _unansweredSinceMs = steadyMs;
        _unansweredUntilMs = steadyMs;
    }
    _last = reading;
    _lastUnixSeconds = unixSeconds;
}

TunnelHealthReport TunnelHealthTracker::report() const {
    TunnelHealthReport report;
    if (!_last) return report;
    if (_last->lastHandshakeUnix) report.handshakeAgeSeconds = std::max<std::int64_t>(0, _lastUnixSeconds - *_last->lastHandshakeUnix);
    report.rxStalledSeconds = _unansweredSinceMs ? secondsBetween(*_unansweredSinceMs, _unansweredUntilMs) : 0;
    report.rxBytes = _last->rxBytes;
    report.txBytes = _last->txBytes;
    report.verdict = judge(report.rxStalledSeconds, report.handshakeAgeSeconds);
    return report;
}

}  // namespace vantrel::service
