#pragma once
// Failures the operator puts on one server (stack.sh fail-server), so the client's fallback
// meets them for real:
// - silent: the stack scripts take the server's endpoint address off the edge, so no
//   handshake ever comes back; kept here so that "heal-server" and "up" know about it;
// - config: configuration requests for the server are refused;
// - probe: the probe refuses whatever comes through the server's tunnel network.
// State: "serverFaults" (server id -> "silent" | "config" | "probe").

#include "stack_layout.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::devstack {

enum class ServerFault { None, Silent, Config, Probe };

// "none", "silent", "config", "probe"; anything else is none of them.
std::optional<ServerFault> parseServerFault(const std::string &text);
ServerFault serverFault(const Json &state, const std::string &serverId);
// Sets or (with None) clears the fault of `serverId`; answers every fault now in force.
Json setServerFault(Json &state, const std::string &serverId, ServerFault fault);
Json serverFaults(const Json &state);

// What the probe answers `address`: 204 through one of the `tunnels`, 403 from anywhere
// else, 503 through the tunnel of a server whose probe fails.
int probeStatus(const std::string &address, const std::vector<std::string> &tunnels, const StackLayout &layout, const Json &state);

}  // namespace vantrel::devstack
