#pragma once
// What the service knows about its VPN nodes: the catalogue entries (servers.json, kept in
// the tree) and the live WireGuard interfaces of the edge (edge.json, written by the stack
// scripts when they bring the edge up). A catalogue entry names the edge slot that serves it.

#include "reply.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::devstack {

struct EdgeSlot {
    std::string interfaceName;  // WireGuard interface inside the edge namespace
    std::string endpointHost;   // underlay address clients dial
    int listenPort = 0;
    std::string address;  // the edge's own tunnel address, also the DNS given to clients
    int prefix = 16;      // tunnel network length; clients get /32 addresses inside it
    std::string publicKey;
};

struct ServerDefinition {
    std::string id;
    Json entry;                  // catalogue fields as configured
    std::optional<size_t> slot;  // index into StackLayout::edgeSlots
    int healthScore = 0;
    bool issuesConfigs = false;  // ready, available and backed by a live slot
};

struct StackLayout {
    std::vector<ServerDefinition> servers;
    std::vector<EdgeSlot> edgeSlots;
    std::string clientAllowedIps = "0.0.0.0/0";
    int persistentKeepalive = 25;

    const ServerDefinition *server(const std::string &id) const;
};

// Throws std::runtime_error with the file name on unreadable or malformed input.
StackLayout loadStackLayout(const std::string &serversPath, const std::string &edgePath);
StackLayout stackLayoutFromJson(const Json &servers, const Json &edge);

std::optional<uint32_t> parseIpv4(const std::string &text);
std::string formatIpv4(uint32_t address);
// True when the IPv4 address lies in one of the "a.b.c.d/n" networks.
bool addressInNetworks(const std::string &address, const std::vector<std::string> &networks);

}  // namespace vantrel::devstack
