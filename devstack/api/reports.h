#pragma once
// Route events and support reports, kept for inspection as JSON lines in the data
// directory (route_events.jsonl, support_reports.jsonl). A support report code
// ("VNTL1." + base64url of gzip of JSON) is decoded on arrival and stored decoded.

#include "service_context.h"

#include <optional>
#include <string>

namespace vantrel::devstack {

std::string routeEventsPath(const ServiceContext &context);
std::string supportReportsPath(const ServiceContext &context);

Reply recordRouteEvent(const ServiceContext &context, const Json &user, const Json &body);
Reply recordSupportReport(const ServiceContext &context, const Json &user, const Json &body);

// The report object inside a code; none with the reason in error.
std::optional<Json> decodeSupportReport(const std::string &code, std::string &error);

}  // namespace vantrel::devstack
