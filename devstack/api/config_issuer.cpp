/*
 * Issues WireGuard client configurations: it checks the device, subscription and server, retires
 * the device's idle peers on that server, allocates a tunnel address, has the edge generate a key
 * pair and add the peer, and only then records the peer under its public key. The stored peer
 * records also drive address allocation and restorePeers, which replays them onto a recreated
 * edge. An edge failure during issue becomes a 502 reply and leaves the state as it was apart from
 * peers already retired.
 */
#include "config_issuer.h"

#include "accounts.h"
#include "billing.h"
#include "catalog.h"
#include "devices.h"
#include "server_faults.h"

#include <set>

namespace vantrel::devstack {
namespace {

// Linear search by interface name; null when a stored interface is no longer in the layout.
const EdgeSlot *slotNamed(const StackLayout &layout, const std::string &interfaceName) {
    for (const auto &slot : layout.edgeSlots)
        if (slot.interfaceName == interfaceName) return &slot;
    return nullptr;
}

}  // namespace

std::string wireGuardConfigText(const IssuedConfig &config, const StackLayout &layout) {
    // config.slot must be set; the DNS entry is the edge interface's own address and the client
    // address is always a single /32.
    const EdgeSlot &slot = *config.slot;
    return "[Interface]\n"
           "PrivateKey = " +
           config.privateKey +
           "\n"
           "Address = " +
           config.address +
           "/32\n"
           "DNS = " +
           slot.address +
           "\n"
           "\n"
           "[Peer]\n"
           "PublicKey = " +
           slot.publicKey +
           "\n"
           "AllowedIPs = " +
           layout.clientAllowedIps +
           "\n"
           "Endpoint = " +
           slot.endpointHost + ":" + std::to_string(slot.listenPort) +
           "\n"
           "PersistentKeepalive = " +
           std::to_string(layout.persistentKeepalive) + "\n";
}

Json &ConfigIssuer::peers() {
    // Replaces a missing or non-object "peers" value with an empty object so callers can index
    // into it.
    if (!_state.contains("peers") || !_state["peers"].is_object()) _state["peers"] = Json::object();
    return _state["peers"];
}

// Answers through both the reply and the out-parameter: only when the reply is ok does server
// point at a usable layout entry.
Reply ConfigIssuer::chooseServer(const Json &body, const ServerDefinition *&server) const {
    const StackLayout &layout = *_context.layout;
    const std::string requested = trimmed(textOf(body, "serverId"));
    // An empty, blank or "auto" serverId takes the route decision, with 409 when no server issues
    // configurations.
    if (requested.empty() || requested == "auto") {
        server = routeDecision(layout);
        return server ? okReply({}) : errorReply(409, "no server can issue configurations now");
    }
    server = layout.server(requested);
    if (!server) return errorReply(404, "unknown server " + requested);
    if (!server->issuesConfigs) return errorReply(409, "server " + requested + " is not ready for client configs");
    return okReply({});
}

std::string ConfigIssuer::allocateAddress(const EdgeSlot &slot) const {
    // The interface's own address and every address recorded for this interface are taken; peers
    // on other interfaces do not count.
    std::set<std::string> used{slot.address};
    if (_state.contains("peers"))
        for (const auto &[key, peer] : _state["peers"].items())
            if (textOf(peer, "interface") == slot.interfaceName) used.insert(textOf(peer, "address"));
    const uint32_t mask = slot.prefix == 0 ? 0 : ~uint32_t(0) << (32 - slot.prefix);
    const uint32_t network = *parseIpv4(slot.address) & mask;
    const uint32_t broadcast = network | ~mask;
    for (uint32_t candidate = network + 1; candidate < broadcast; ++candidate)
        if (!used.count(formatIpv4(candidate))) return formatIpv4(candidate);
    // Exhaustion throws EdgeError, which issue turns into a 502 reply.
    throw EdgeError("no free tunnel address on " + slot.interfaceName);
}

void ConfigIssuer::retireIdlePeers(const std::string &deviceUid, const ServerDefinition &server) {
    // The server must have an edge slot.
    const EdgeSlot &slot = _context.layout->edgeSlots[*server.slot];
    std::map<std::string, long long> handshakes;
    // If the handshakes cannot be read, nothing is retired this time.
    try {
        handshakes = _context.edge->latestHandshakes(slot);
    } catch (const EdgeError &error) {
        _context.note(std::string("peer retirement skipped: ") + error.what());
        return;
    }
    const long long now = std::chrono::duration_cast<std::chrono::seconds>(_context.now().time_since_epoch()).count();
    Json &all = peers();
    std::vector<std::string> retired;
    for (const auto &[key, peer] : all.items()) {
        if (textOf(peer, "deviceUid") != deviceUid || textOf(peer, "serverId") != server.id) continue;
        const auto seen = handshakes.find(key);
        // A peer is kept only with a handshake younger than kPeerIdleSeconds: at now 1000, a
        // handshake at 900 (100 s ago) keeps it, one at 700 (300 s ago) retires it, and a missing
        // or zero handshake retires it.
        const bool recentlyActive = seen != handshakes.end() && seen->second > 0 && now - seen->second < kPeerIdleSeconds;
        if (!recentlyActive) retired.push_back(key);
    }
    // Keys are collected first and erased afterwards so the object is not changed while items()
    // iterates; a peer leaves the state only once the edge removed it, so a failed removal is
    // tried again at the next request.
    for (const auto &key : retired) {
        try {
            _context.edge->removePeer(slot, key);
            all.erase(key);
        } catch (const EdgeError &error) {
            _context.note(std::string("peer retirement failed: ") + error.what());
        }
    }
}

Reply ConfigIssuer::issue(const std::string &userId, const Json &body) {
    // Checks run in a fixed order, device id, mode, ownership, active subscription, server choice,
    // operator fault, and the first failure is the reply.
    const auto uid = validDeviceUid(textOf(body, "deviceUid"));
    if (!uid) return errorReply(400, "deviceUid required");
    if (body.contains("mode") && textOf(body, "mode") != "full") return errorReply(400, "unsupported mode");
    Reply refusal;
    if (!Devices(_state, _context).ownedDevice(userId, *uid, refusal)) return refusal;
    // findUser is dereferenced directly, so the authenticated user must exist in the state.
    if (!subscriptionView(*findUser(_state, userId), _context.now())["isActive"].get<bool>())
        return errorReply(403, "subscription inactive");
    const ServerDefinition *server = nullptr;
    if (Reply choice = chooseServer(body, server); !choice.ok()) return choice;
    if (serverFault(_state, server->id) == ServerFault::Config) {
        _context.note("config refused server=" + server->id + " (operator fault)");
        return errorReply(409, "configuration for server " + server->id + " cannot be issued now");
    }

    const EdgeSlot &slot = _context.layout->edgeSlots[*server->slot];
    // Idle predecessors go first, so their addresses serve the new peer.
    retireIdlePeers(*uid, *server);
    IssuedConfig config;
    config.slot = &slot;
    KeyPair keys;
    try {
        // Allocation, key generation and adding the peer share one failure path; nothing is
        // recorded unless the edge accepted the peer.
        config.address = allocateAddress(slot);
        keys = _context.edge->generateKeyPair();
        _context.edge->addPeer(slot, keys.publicKey, config.address);
    } catch (const EdgeError &error) {
        _context.note(std::string("config issue failed: ") + error.what());
        return errorReply(502, std::string("edge unavailable: ") + error.what());
    }
    // The private key goes only into the configuration text and is absent from the stored peer
    // record.
    config.privateKey = keys.privateKey;
    const std::string issuedAt = isoUtc(_context.now());
    peers()[keys.publicKey] =
        Json{{"deviceUid", *uid},         {"userId", userId},    {"serverId", server->id}, {"interface", slot.interfaceName},
             {"address", config.address}, {"issuedAt", issuedAt}};
    _context.note("config issued device=" + *uid + " server=" + server->id + " address=" + config.address);

    const std::string title = textOf(server->entry, "title");
    // The title is sent as both name and title, and the address gains its /32 suffix only here.
    return okReply(Json{{"configText", wireGuardConfigText(config, *_context.layout)},
                        {"serverId", server->id},
                        {"server", Json{{"id", server->id}, {"name", title}, {"title", title}}},
                        {"endpointAssignment", Json{{"serverId", server->id}, {"host", slot.endpointHost}, {"port", slot.listenPort}}},
                        {"mode", "full"},
                        {"address", config.address + "/32"},
                        {"publicKey", keys.publicKey},
                        {"issuedAt", issuedAt}});
}

std::vector<std::string> ConfigIssuer::restorePeers() {
    std::vector<std::string> failures;
    // Each stored peer is tried on its own, so one failure does not stop the rest, and the state
    // is left unchanged.
    for (const auto &[key, peer] : peers().items()) {
        const EdgeSlot *slot = slotNamed(*_context.layout, textOf(peer, "interface"));
        if (!slot) {
            failures.push_back("peer " + key + ": interface " + textOf(peer, "interface") + " is not on the edge");
            continue;
        }
        try {
            _context.edge->addPeer(*slot, key, textOf(peer, "address"));
        } catch (const EdgeError &error) {
            failures.push_back(error.what());
        }
    }
    return failures;
}

}  // namespace vantrel::devstack
