/*
 * Builds the client-facing server catalogue from the stack layout: every server gets an entry, and
 * the servers that issue configurations are ranked by health score into a route decision. The
 * ranking and routeDecision agree on ties, since the strict comparison keeps the earliest server
 * in layout order and the stable sort does too, so the selected server is always the first
 * candidate.
 */
#include "catalog.h"

#include "reply.h"

#include <algorithm>
#include <vector>

namespace vantrel::devstack {
namespace {

// Score bands: 95 gives "high", 75 "medium" and 69 "low"; the bounds 90 and 70 belong to the
// higher band.
const char *confidenceFor(int score) {
    if (score >= 90) return "high";
    if (score >= 70) return "medium";
    return "low";
}

}  // namespace

Json catalogServerEntry(const StackLayout &layout, const ServerDefinition &server) {
    // Status and available from the layout's entry win over the defaults, while clientConfigReady
    // and protocols are always overwritten.
    Json entry = server.entry;
    if (!entry.contains("status")) entry["status"] = "healthy";
    if (!entry.contains("available")) entry["available"] = true;
    entry["clientConfigReady"] = server.issuesConfigs;
    // A server without an edge slot gets no endpoint; the slot index is taken as valid for
    // edgeSlots.
    if (server.slot) {
        const EdgeSlot &slot = layout.edgeSlots[*server.slot];
        entry["endpoint"] = Json{{"host", slot.endpointHost}, {"port", slot.listenPort}};
    }
    entry["protocols"] = Json::array({Json{{"code", "wireguard_udp"}, {"title", "WireGuard"}}});
    return entry;
}

const ServerDefinition *routeDecision(const StackLayout &layout) {
    const ServerDefinition *best = nullptr;
    for (const auto &server : layout.servers)
        if (server.issuesConfigs && (!best || server.healthScore > best->healthScore)) best = &server;
    return best;
}

Json serverCatalog(const StackLayout &layout, const std::string &channel, TimePoint now) {
    Json servers = Json::array();
    for (const auto &server : layout.servers) servers.push_back(catalogServerEntry(layout, server));

    std::vector<const ServerDefinition *> ranked;
    for (const auto &server : layout.servers)
        if (server.issuesConfigs) ranked.push_back(&server);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto *a, const auto *b) { return a->healthScore > b->healthScore; });
    Json candidates = Json::array();
    for (const auto *server : ranked) candidates.push_back(server->id);

    Json decision = Json{{"candidates", candidates}};
    // With no issuing server the decision holds only an empty candidates list and no "selected".
    if (const ServerDefinition *best = routeDecision(layout))
        decision["selected"] = Json{{"serverId", best->id},
                                    {"protocol", "wireguard_udp"},
                                    {"score", best->healthScore},
                                    {"confidence", confidenceFor(best->healthScore)}};
    return Json{
        {"catalog",
         Json{
             {"channel", channel}, {"generatedAt", isoUtc(now)}, {"servers", servers}, {"resilience", Json{{"routeDecision", decision}}}}}};
}

}  // namespace vantrel::devstack
