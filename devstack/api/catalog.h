#pragma once
// The server catalogue as the client reads it, and the route decision: the healthiest
// server that can issue configurations, which also serves requests for automatic choice.

#include "stack_layout.h"
#include "time_text.h"

#include <string>

namespace vantrel::devstack {

Json catalogServerEntry(const StackLayout &layout, const ServerDefinition &server);
// Highest health score among the servers that issue configurations; none when there is none.
const ServerDefinition *routeDecision(const StackLayout &layout);
Json serverCatalog(const StackLayout &layout, const std::string &channel, TimePoint now);

}  // namespace vantrel::devstack
