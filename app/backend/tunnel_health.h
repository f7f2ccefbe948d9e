#pragma once
// How the tunnel is doing as the privileged service sees it: its answer to GET /health
// (service/protocol/local_protocol.h documents the reply), read into a record. The service
// reads WireGuard's counters, which the app's user may not: the handshake's age, how long
// sent bytes have gone unanswered, the verdict drawn from them, and how many changes of the
// network it has seen. Whatever reads /health (the connect's handshake watch, the health
// monitor, the command line) reads it through this one parser.

#include "app/foundation/json_values.h"

#include <QString>

#include <optional>

namespace vantrel {

enum class TunnelVerdict { NoTunnel, Unknown, Healthy, Suspect, Dead };

struct TunnelHealth {
    TunnelVerdict verdict = TunnelVerdict::NoTunnel;
    std::optional<qint64> handshakeAgeSeconds;  // none before the first handshake
    qint64 rxStalledSeconds = 0;
    quint64 rxBytes = 0;
    quint64 txBytes = 0;
    quint64 networkChanges = 0;

    // The service can judge the tunnel (it reads its counters, or knows there is none).
    bool judged() const { return verdict != TunnelVerdict::Unknown; }
    // A handshake happened within the last `seconds` (plus the second the age rounds off).
    bool handshakeWithin(qint64 seconds) const { return handshakeAgeSeconds && *handshakeAgeSeconds <= seconds + 1; }

    bool operator==(const TunnelHealth &) const = default;
};

// The record in a /health reply's object; none unless it carries a known verdict and every
// number it needs.
std::optional<TunnelHealth> tunnelHealthFromJson(const Json &object);

// "healthy", "suspect", ... as the service names them.
QString tunnelVerdictName(TunnelVerdict verdict);

}  // namespace vantrel
