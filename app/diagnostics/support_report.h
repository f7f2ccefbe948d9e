#pragma once
// The support report: a compact code ("VNTL1." + base64url of the gzip form of a JSON
// object) that carries the machine's technical state to support, and the one-line summary
// sent beside it. The object is written from the fields of SupportReportFacts and nothing
// else, in a fixed key order; the facts hold no password, token or key, so none can reach
// the code. Pure functions: the caller gathers the facts and names the moment.

#include "app/backend/wireguard_runtime_status.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace vantrel {

using namespace Qt::StringLiterals;

inline const QString kSupportReportPrefix = u"VNTL1."_s;

// Everything a report may say.
struct SupportReportFacts {
    QString email;
    QString deviceUid;  // empty when none could be read
    bool configExists = false;
    bool wireGuardFound = false;
    bool admin = false;
    std::optional<WireGuardRuntimeStatus> runtimeStatus;  // none while a refresh runs
};

using ReportClock = std::chrono::system_clock;

// The compact UTF-8 JSON of the report; `createdAt` also serves as "now" for the handshake.
QByteArray vantrelSupportReportJson(const SupportReportFacts &facts, ReportClock::time_point createdAt);
// "VNTL1." + base64url (with padding) of the gzip form of the JSON.
QString vantrelSupportReportCode(const SupportReportFacts &facts, ReportClock::time_point createdAt);
// "service=..., mode=..., handshake=yes|no, traffic=..., competing=..., route=..."
QString vantrelSupportSummary(const std::optional<WireGuardRuntimeStatus> &status, ReportClock::time_point now);

// UTC ISO 8601 with milliseconds, microseconds when non-zero, and "Z".
QString vantrelUtcTimeText(ReportClock::time_point moment);
// RFC 1952 gzip: deflate level 6, 15-bit window, memory level 8, default strategy.
QByteArray vantrelGzip(const QByteArray &bytes);

}  // namespace vantrel
