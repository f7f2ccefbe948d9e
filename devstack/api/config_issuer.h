#pragma once
// WireGuard configurations for the edge. Every request gets a fresh key pair and its own
// tunnel address; the peer is added to the edge interface of the chosen server. Earlier
// peers of the same device and server are retired at the next request once they have been
// idle for three minutes, so a tunnel that is still up with an older configuration keeps
// working while the client fetches a new one. Private keys are handed out once and never
// stored.
//
// State: "peers" (public key -> {deviceUid, userId, serverId, interface, address, issuedAt}).

#include "service_context.h"

#include <string>
#include <vector>

namespace vantrel::devstack {

constexpr long long kPeerIdleSeconds = 180;

struct IssuedConfig {
    std::string privateKey;
    std::string address;  // without prefix
    const EdgeSlot *slot = nullptr;
};

std::string wireGuardConfigText(const IssuedConfig &config, const StackLayout &layout);

class ConfigIssuer {
public:
    ConfigIssuer(Json &state, const ServiceContext &context) : _state(state), _context(context) {}

    Reply issue(const std::string &userId, const Json &body);
    // Puts every known peer back on the edge (after the edge was recreated); answers the
    // failures as text, one per peer.
    std::vector<std::string> restorePeers();

private:
    Reply chooseServer(const Json &body, const ServerDefinition *&server) const;
    std::string allocateAddress(const EdgeSlot &slot) const;
    void retireIdlePeers(const std::string &deviceUid, const ServerDefinition &server);
    Json &peers();

    Json &_state;
    const ServiceContext &_context;
};

}  // namespace vantrel::devstack
