#pragma once
// The support screen's four status lines (system component, configuration, connection,
// other VPNs), derived from what the refresh read. Without a runtime status the service
// counts as "unknown" (not ready) and no other VPN is reported.

#include "app/backend/wireguard_runtime_status.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

struct DiagnosticsStatusLine {
    QString label;
    bool good = false;
    QString text;

    bool operator==(const DiagnosticsStatusLine &) const = default;
};

QList<DiagnosticsStatusLine> vantrelDiagnosticsStatusLines(bool configExists, const std::optional<WireGuardRuntimeStatus> &status,
                                                           WireGuardRuntimeStatus::Clock::time_point now);

}  // namespace vantrel
