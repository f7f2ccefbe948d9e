/*
 * Builds the in-memory layout from the server catalogue and the edge description, and offers IPv4
 * helpers that match client addresses against tunnel networks. Edge slots are read first because
 * each catalogue entry's edgeSlot is an index checked against them. An entry whose index is
 * missing or out of range keeps no slot and so never issues configs. Unreadable files, bad JSON,
 * incomplete slots and entries without an id throw std::runtime_error.
 */
#include "stack_layout.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantrel::devstack {
namespace {

Json readJsonFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // The path is added to every error so the broken file can be found.
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    try {
        return Json::parse(text.str());
    } catch (const std::exception &error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

EdgeSlot slotFromJson(const Json &json) {
    EdgeSlot slot;
    slot.interfaceName = textOf(json, "interface");
    slot.endpointHost = textOf(json, "endpointHost");
    slot.listenPort = json.value("listenPort", 0);
    slot.address = textOf(json, "address");
    slot.prefix = json.value("prefix", 16);
    slot.publicKey = textOf(json, "publicKey");
    // Every field is required except prefix, which defaults to 16 and must lie in 8..30; a
    // listenPort of 0 or less counts as missing.
    if (slot.interfaceName.empty() || slot.endpointHost.empty() || slot.listenPort <= 0 || !parseIpv4(slot.address) || slot.prefix < 8 ||
        slot.prefix > 30 || slot.publicKey.empty())
        throw std::runtime_error("edge slot incomplete: " + json.dump());
    return slot;
}

bool entryReady(const Json &entry) {
    // Only an explicit false marks an entry unready; absent flags count as ready.
    const auto flagFalse = [&](const char *key) { return entry.contains(key) && entry[key] == false; };
    return !flagFalse("clientConfigReady") && !flagFalse("available") && textOf(entry, "status") != "disabled";
}

}  // namespace

const ServerDefinition *StackLayout::server(const std::string &id) const {
    // The first match wins when ids repeat.
    for (const auto &definition : servers)
        if (definition.id == id) return &definition;
    return nullptr;
}

StackLayout stackLayoutFromJson(const Json &servers, const Json &edge) {
    StackLayout layout;
    // Without an edge object there are no slots, so no server can issue configs.
    if (edge.is_object()) {
        for (const auto &slot : edge.value("slots", Json::array())) layout.edgeSlots.push_back(slotFromJson(slot));
        layout.clientAllowedIps = edge.value("clientAllowedIps", layout.clientAllowedIps);
        layout.persistentKeepalive = edge.value("persistentKeepalive", layout.persistentKeepalive);
    }
    for (const auto &entry : servers.value("servers", Json::array())) {
        ServerDefinition definition;
        definition.id = textOf(entry, "id");
        if (definition.id.empty()) throw std::runtime_error("catalogue entry without id: " + entry.dump());
        definition.entry = entry;
        // The slot index is kept in definition.slot, not in the stored entry.
        definition.entry.erase("edgeSlot");
        definition.healthScore = entry.value("healthScore", 0);
        // Negative, fractional or out-of-range indexes leave the server without a slot instead of
        // failing.
        if (entry.contains("edgeSlot") && entry["edgeSlot"].is_number_unsigned() &&
            entry["edgeSlot"].get<size_t>() < layout.edgeSlots.size())
            definition.slot = entry["edgeSlot"].get<size_t>();
        definition.issuesConfigs = definition.slot.has_value() && entryReady(entry);
        layout.servers.push_back(std::move(definition));
    }
    return layout;
}

StackLayout loadStackLayout(const std::string &serversPath, const std::string &edgePath) {
    return stackLayoutFromJson(readJsonFile(serversPath), readJsonFile(edgePath));
}

std::optional<uint32_t> parseIpv4(const std::string &text) {
    unsigned parts[4];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) return std::nullopt;
    uint32_t address = 0;
    for (unsigned part : parts) {
        if (part > 255) return std::nullopt;
        address = (address << 8) | part;
    }
    return address;
}

std::string formatIpv4(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." + std::to_string((address >> 8) & 255) + "." +
           std::to_string(address & 255);
}

bool addressInNetworks(const std::string &address, const std::vector<std::string> &networks) {
    const auto ip = parseIpv4(address);
    if (!ip) return false;
    for (const auto &network : networks) {
        const auto slash = network.find('/');
        const auto base = parseIpv4(network.substr(0, slash));
        // A network without "/n" matches a single address.
        const int prefix = slash == std::string::npos ? 32 : std::atoi(network.c_str() + slash + 1);
        if (!base || prefix < 0 || prefix > 32) continue;
        const uint32_t mask = prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
        if ((*ip & mask) == (*base & mask)) return true;
    }
    return false;
}

}  // namespace vantrel::devstack
