/*
 * Orders the servers a connect tries. readyByScore keeps the non-automatic servers this client can
 * start and stable-sorts them by falling score, then rising latency (unknown last), then title.
 * selectedThenFallbacks puts one server in front and drops its duplicates by id.
 * _connectCandidatesForCurrentSelection picks between these by the kind of choice. With no ready
 * server, an automatic choice falls back to _backendAutoCandidate, which is the recommended server
 * or a built-in entry.
 */
#include "app/connection/connect_candidates.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

constexpr int kDefaultHealth = 50;
constexpr double kLatencyStepMs = 25.0;
constexpr int kMaxLatencyPenalty = 40;
constexpr int kReadyBonus = 20;
constexpr int kDecisionBonus = 30;
constexpr int kMaxDecisionScoreBonus = 10;
constexpr qint64 kUnknownLatencyMs = 999999;

// Half away from zero, as std::lround rounds.
int rounded(double value) {
    return int(std::lround(value));
}

// A server matches only when the decision names its id and either names no protocol or the same
// protocol code.
bool recommends(const RouteDecision &decision, const ServerLocation &server) {
    if (!decision.serverId || *decision.serverId != server.id) return false;
    return !decision.protocol || *decision.protocol == server.protocolCode;
}

ServerLocation builtInAutomaticCandidate() {
    ServerLocation server;
    server.id = u"auto"_s;
    server.title = u"Авто-подбор"_s;
    server.subtitle = u"Backend выберет рабочий VPN-узел"_s;
    server.autoMode = true;
    server.status = u"healthy"_s;
    return server;
}

QList<ServerLocation> readyByScore(const CandidateInputs &inputs) {
    QList<ServerLocation> ready;
    for (const ServerLocation &server : inputs.servers) {
        // Automatic entries are skipped, so the built-in candidate never mixes with real servers.
        if (!server.autoMode && server.isCurrentClientReady()) ready << server;
    }
    const auto key = [&](const ServerLocation &server) {
        // The score is negated so that ascending tuple order puts the highest score first. At
        // equal score, an unknown latency counts as 999999 ms and sorts after every measured one.
        return std::make_tuple(-_serverConnectScore(server, inputs.routeDecision), server.latencyMs.value_or(kUnknownLatencyMs),
                               server.title);
    };
    // The sort is stable, so servers equal in score, latency and title keep the catalogue's order.
    std::stable_sort(ready.begin(), ready.end(), [&](const ServerLocation &a, const ServerLocation &b) { return key(a) < key(b); });
    return ready;
}

QList<ServerLocation> selectedThenFallbacks(const ServerLocation &first, const QList<ServerLocation> &ready) {
    QList<ServerLocation> ordered{first};
    for (const ServerLocation &server : ready) {
        // Matching is by id, so a ready copy of first is dropped. First itself stays in front even
        // when it is not ready.
        if (server.id != first.id) ordered << server;
    }
    return ordered;
}

}  // namespace

int _serverConnectScore(const ServerLocation &server, const RouteDecision &decision) {
    // Example: health 80, latency 130 ms (130 / 25 = 5.2, penalty 5), ready (+20), recommended
    // with score 67 (6.7 rounds to 7, bonus 37) gives 80 + 20 + 37 - 5 = 132. A latency of 1500 ms
    // would give 60, which is clamped to 40.
    const int health = server.healthScore ? int(*server.healthScore) : kDefaultHealth;
    const int latencyPenalty =
        server.latencyMs ? std::clamp(rounded(double(*server.latencyMs) / kLatencyStepMs), 0, kMaxLatencyPenalty) : 0;
    const int readyBonus = server.isCurrentClientReady() ? kReadyBonus : 0;
    int decisionBonus = 0;
    if (recommends(decision, server)) {
        decisionBonus = kDecisionBonus + std::clamp(rounded(double(decision.score.value_or(0)) / 10.0), 0, kMaxDecisionScoreBonus);
    }
    return health + readyBonus + decisionBonus - latencyPenalty;
}

ServerLocation _backendAutoCandidate(const CandidateInputs &inputs) {
    // A missing or whitespace-only id falls back to the built-in candidate.
    const QString wanted = inputs.routeDecision.serverId.value_or(QString()).trimmed();
    if (wanted.isEmpty()) return builtInAutomaticCandidate();
    for (const ServerLocation &server : inputs.servers) {
        // The recommended server is used only when it is available, has its client configuration
        // ready and runs WireGuard over UDP.
        if (server.id == wanted && server.available && server.clientConfigReady && server.protocolCode == u"wireguard_udp"_s) {
            return server;
        }
    }
    return builtInAutomaticCandidate();
}

QList<ServerLocation> _connectCandidatesForCurrentSelection(const CandidateInputs &inputs) {
    const QList<ServerLocation> ready = readyByScore(inputs);
    const ServerLocation &selected = inputs.selected;
    if (selected.autoMode) return ready.isEmpty() ? QList<ServerLocation>{_backendAutoCandidate(inputs)} : ready;
    // A ready manual choice goes first whatever its score.
    if (selected.isCurrentClientReady()) return selectedThenFallbacks(selected, ready);
    // The choice's own copy is not ready, but the catalogue's list may hold a ready server with
    // the same id. That copy leads instead, and otherwise the ready list alone is returned, which
    // may be empty.
    const auto same = std::find_if(ready.cbegin(), ready.cend(), [&](const ServerLocation &s) { return s.id == selected.id; });
    return same != ready.cend() ? selectedThenFallbacks(*same, ready) : ready;
}

// The checks run in order and the first one that fails gives the text. An available, configured
// WireGuard/UDP server that still cannot be used gets the third text.
QString _serverUnsupportedReason(const ServerLocation &server) {
    if (!server.available) return u"сервер сейчас выключен или недоступен"_s;
    if (!server.clientConfigReady) return u"для него ещё не готов безопасный клиентский конфиг"_s;
    if (server.protocolCode == u"wireguard_udp"_s) return u"сервер пока нельзя использовать текущим клиентом"_s;
    return u"этот протокол уже есть в плане, но текущий клиент его пока не запускает"_s;
}

}  // namespace vantrel
