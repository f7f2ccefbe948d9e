/*
 * Keeps per-server faults by name in the state document's "serverFaults" object and applies the
 * probe fault when answering a probe. The name table works both ways: text to fault when reading
 * and fault to text when writing. An unknown or absent entry therefore always reads as no fault.
 */
#include "server_faults.h"

#include <array>
#include <utility>

namespace vantrel::devstack {
namespace {

constexpr std::array<std::pair<const char *, ServerFault>, 4> kFaultNames{{
    {"none", ServerFault::None},
    {"silent", ServerFault::Silent},
    {"config", ServerFault::Config},
    {"probe", ServerFault::Probe},
}};

std::string tunnelNetwork(const EdgeSlot &slot) {
    return slot.address + "/" + std::to_string(slot.prefix);
}

// The server served by the edge slot whose tunnel network holds `address`.
const ServerDefinition *serverBehind(const std::string &address, const StackLayout &layout) {
    // Only servers with a slot are considered, and the first in catalogue order wins when slots
    // share a network. The layout builder sets a slot only when it indexes an existing edge slot.
    for (const auto &server : layout.servers)
        if (server.slot && addressInNetworks(address, {tunnelNetwork(layout.edgeSlots[*server.slot])})) return &server;
    return nullptr;
}

}  // namespace

std::optional<ServerFault> parseServerFault(const std::string &text) {
    for (const auto &[name, fault] : kFaultNames)
        if (text == name) return fault;
    return std::nullopt;
}

ServerFault serverFault(const Json &state, const std::string &serverId) {
    if (!state.contains("serverFaults")) return ServerFault::None;
    // textOf gives empty text for a missing entry or a non-object section, which parses to nothing
    // and so to None.
    return parseServerFault(textOf(state["serverFaults"], serverId.c_str())).value_or(ServerFault::None);
}

Json setServerFault(Json &state, const std::string &serverId, ServerFault fault) {
    Json &faults = state["serverFaults"];
    if (!faults.is_object()) faults = Json::object();
    if (fault == ServerFault::None) {
        // Clearing removes the entry rather than storing "none".
        faults.erase(serverId);
    } else {
        for (const auto &[name, value] : kFaultNames)
            if (value == fault) faults[serverId] = name;
    }
    return faults;
}

Json serverFaults(const Json &state) {
    // Answers a copy, so callers cannot change the state through it.
    return state.contains("serverFaults") && state["serverFaults"].is_object() ? state["serverFaults"] : Json::object();
}

int probeStatus(const std::string &address, const std::vector<std::string> &tunnels, const StackLayout &layout, const Json &state) {
    // An address outside every tunnel is refused before any fault is looked at; silent and config
    // faults leave the probe at 204.
    if (!addressInNetworks(address, tunnels)) return 403;
    const ServerDefinition *server = serverBehind(address, layout);
    return server && serverFault(state, server->id) == ServerFault::Probe ? 503 : 204;
}

}  // namespace vantrel::devstack
