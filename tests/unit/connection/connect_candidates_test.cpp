// Scores and the order of candidate servers, the reason a choice cannot be connected.

#include "app/connection/connect_candidates.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// Server with health 100 and a ready client config unless told otherwise. Its title is the
// upper-cased id, which the ordering uses to break ties.
ServerLocation server(QString id, std::optional<qint64> latency, std::optional<qint64> health = 100, bool ready = true) {
    ServerLocation s;
    s.id = id;
    s.title = id.toUpper();
    s.latencyMs = latency;
    s.healthScore = health;
    s.clientConfigReady = ready;
    return s;
}

QStringList ids(const QList<ServerLocation> &servers) {
    QStringList ids;
    for (const ServerLocation &s : servers) ids << s.id;
    return ids;
}

TEST(ConnectCandidatesTest, Score) {
    struct Case {
        const char *name;
        ServerLocation server;
        RouteDecision decision;
        int score;
    };
    // A decision for server a with protocol wireguard_udp and score 87.
    const RouteDecision recommendsA{u"a"_s, u"wireguard_udp"_s, 87, {}};
    // The rows fit this arithmetic: health plus 20 for a ready config, minus a latency penalty of
    // at most 40 (44 ms costs 2, 1100 ms the full 40), and unknown health and latency score 50
    // before the ready bonus. A matching decision adds 30 plus a tenth of its score, rounded half
    // up and capped at 10. So 85 gives 9, making 120 + 39 = 159, and 250 gives 40. A decision for
    // another protocol adds nothing, while one naming no protocol still counts.
    const Case cases[] = {
        {"ready, 44 ms", server(u"a"_s, 44), {}, 118},
        {"recommended with score 87", server(u"a"_s, 44), recommendsA, 157},
        {"health and latency unknown, ready", server(u"a"_s, std::nullopt, std::nullopt), {}, 70},
        {"health and latency unknown, not ready", server(u"a"_s, std::nullopt, std::nullopt, false), {}, 50},
        {"latency penalty at most 40", server(u"a"_s, 1100), {}, 80},
        {"decision score counts at most 10", server(u"a"_s, 0), {u"a"_s, std::nullopt, 250, {}}, 160},
        {"decision for another protocol", server(u"a"_s, 0), {u"a"_s, u"amnezia"_s, 90, {}}, 120},
        {"a decision score of 85 rounds half up", server(u"a"_s, 0), {u"a"_s, std::nullopt, 85, {}}, 159},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(_serverConnectScore(row.server, row.decision), row.score);
    }
}

TEST(ConnectCandidatesTest, Order) {
    ServerLocation automatic = ServerLocation::automaticInitialSelection();
    const ServerLocation fast = server(u"fast"_s, 20);
    const ServerLocation slow = server(u"slow"_s, 400);
    const ServerLocation tieLow = server(u"tie-b"_s, 30, 99);    // 99 + 20 - 1 = 118
    const ServerLocation tieHigh = server(u"tie-a"_s, 45, 100);  // 100 + 20 - 2 = 118
    const ServerLocation twinB = server(u"twin-b"_s, 30, 99);
    const ServerLocation unready = server(u"unready"_s, 10, 100, false);
    const QList<ServerLocation> list{automatic, slow, unready, fast};
    struct Case {
        const char *name;
        QList<ServerLocation> servers;
        ServerLocation selected;
        RouteDecision decision;
        QStringList order;
    };
    // A ready manual choice goes first, then the other ready servers by score; an unready or
    // automatic choice is left out. Equal scores fall back to lower latency, then to title. When
    // nothing is ready, a manual choice gives no candidates and the automatic one gives the
    // built-in candidate, which a recommendation of an unready server does not replace.
    const Case cases[] = {
        {"ready choice first, then the others by score", list, slow, {}, {u"slow"_s, u"fast"_s}},
        {"unready choice: the ready servers without it", list, unready, {}, {u"fast"_s, u"slow"_s}},
        {"automatic choice: only the ready servers", list, automatic, {}, {u"fast"_s, u"slow"_s}},
        {"the route decision lifts a server", list, automatic, {u"slow"_s, std::nullopt, 0, {}}, {u"slow"_s, u"fast"_s}},
        {"equal score: lower latency first", {automatic, tieHigh, tieLow}, automatic, {}, {u"tie-b"_s, u"tie-a"_s}},
        {"equal latency: title order", {automatic, twinB, tieLow}, automatic, {}, {u"tie-b"_s, u"twin-b"_s}},
        {"manual choice, nothing ready", {automatic, unready}, unready, {}, {}},
        {"automatic, nothing ready: the built-in candidate", {automatic, unready}, automatic, {}, {u"auto"_s}},
        {"automatic, nothing ready, unusable recommendation",
         {automatic, unready},
         automatic,
         {u"unready"_s, std::nullopt, 90, {}},
         {u"auto"_s}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The input is the server list, the current selection and the route decision.
        EXPECT_EQ(ids(_connectCandidatesForCurrentSelection({row.servers, row.selected, row.decision})), row.order);
    }
}

TEST(ConnectCandidatesTest, TheBuiltInCandidateLeavesTheChoiceToTheService) {
    // The built-in candidate is in auto mode with id auto, counts as ready for the current client
    // and carries no latency.
    const ServerLocation candidate = _backendAutoCandidate({{ServerLocation::automaticInitialSelection()}, {}, {}});
    EXPECT_EQ(candidate.id, u"auto"_s);
    EXPECT_EQ(candidate.title, u"Авто-подбор"_s);
    EXPECT_TRUE(candidate.autoMode);
    EXPECT_TRUE(candidate.isCurrentClientReady());
    EXPECT_FALSE(candidate.latencyMs.has_value());
}

TEST(ConnectCandidatesTest, WhyAServerCannotBeConnected) {
    ServerLocation off = server(u"a"_s, 1);
    off.available = false;
    off.clientConfigReady = false;
    ServerLocation noConfig = server(u"a"_s, 1, 1, false);
    ServerLocation other = server(u"a"_s, 1);
    other.protocolCode = u"vless_reality"_s;
    // When a server is both unavailable and lacks a config, unavailability is reported. Setting
    // protocolCode to vless_reality gets its own reason, and an otherwise usable server still gets
    // the generic one.
    const std::pair<ServerLocation, QString> cases[] = {
        {off, u"сервер сейчас выключен или недоступен"_s},
        {noConfig, u"для него ещё не готов безопасный клиентский конфиг"_s},
        {server(u"a"_s, 1), u"сервер пока нельзя использовать текущим клиентом"_s},
        {other, u"этот протокол уже есть в плане, но текущий клиент его пока не запускает"_s},
    };
    for (const auto &[s, reason] : cases) EXPECT_EQ(_serverUnsupportedReason(s), reason);
}

}  // namespace
}  // namespace vantrel
