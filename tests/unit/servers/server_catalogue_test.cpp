// Server records from catalogue objects, the names shown for them, and the list and choice
// that follow a catalogue answer.

#include "app/servers/server_catalogue.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// Builds a minimal record whose title equals its id and which is client-ready by default. Tests
// can then name servers by id alone and compare lists through idsOf.
ServerLocation server(const QString &id, bool ready = true) {
    ServerLocation s;
    s.id = id;
    s.title = id;
    s.clientConfigReady = ready;
    return s;
}

// Keeps the order and any duplicates of the ids, so expectations check both what entries a list
// holds and in what sequence.
QStringList idsOf(const QList<ServerLocation> &servers) {
    QStringList ids;
    for (const ServerLocation &s : servers) ids << s.id;
    return ids;
}

TEST(ServerLocationTest, CatalogueObjectsBecomeRecords) {
    const ServerLocation full = ServerLocation::fromCatalogJson(Json::parse(R"({
        "id": 7, "name": "Amsterdam", "city": "Amsterdam", "country": "NL", "endpoint": {"host": "a.example"},
        "endpointHost": "b.example", "latencyMs": 41.9, "healthScore": 88.7, "status": "healthy",
        "protocols": [{"code": "wireguard_udp"}, {"code": "other"}], "clientConfigReady": true})"));
    EXPECT_EQ(full.id, u"7"_s);
    EXPECT_EQ(full.title, u"Amsterdam"_s);
    EXPECT_EQ(full.subtitle, u"Amsterdam • NL"_s);
    EXPECT_EQ(full.host, u"a.example"_s);
    EXPECT_EQ(full.latencyMs, 41);
    EXPECT_EQ(full.healthScore, 88);
    EXPECT_EQ(full.protocolTitle, u"wireguard_udp"_s) << "the code stands in for a missing title";
    EXPECT_TRUE(full.isCurrentClientReady());
    EXPECT_EQ(vantrelPublicServerSubtitle(full), u"41 ms"_s);

    // Every field here is missing or of the wrong type. Because endpoint is a string, the host
    // falls back to endpointHost. Latency given as the string "40" is not read, so it stays empty
    // and the public subtitle is empty. Missing name, status and protocols fall back to the fixed
    // title, "unknown" and wireguard_udp.
    const ServerLocation bare = ServerLocation::fromCatalogJson(Json::parse(R"({"endpoint": "x", "endpointHost": "b.example",
        "latencyMs": "40", "country": "GB"})"));
    EXPECT_EQ(bare.title, u"VPN-узел Vantrel"_s);
    EXPECT_EQ(bare.subtitle, u"GB"_s);
    EXPECT_EQ(bare.host, u"b.example"_s) << "endpoint is not an object";
    EXPECT_EQ(bare.latencyMs, std::nullopt);
    EXPECT_EQ(bare.status, u"unknown"_s);
    EXPECT_EQ(bare.protocolCode, u"wireguard_udp"_s);
    EXPECT_EQ(vantrelPublicServerSubtitle(bare), QString());
}

// Expected rows: status "disabled" or available false marks the server unavailable, and an empty
// object is available and ready. Only a boolean clientConfigReady counts, so the string "no"
// leaves the server ready. A protocol list whose only code is not wireguard_udp makes it unready,
// while a list holding the plain string wireguard_udp leaves it ready.
TEST(ServerLocationTest, ReadinessFollowsAvailabilityStatusAndProtocol) {
    struct Case {
        const char *json;
        bool available;
        bool ready;
    };
    const Case cases[] = {
        {R"({"available": true, "status": "disabled"})", false, false},
        {R"({"available": false})", false, false},
        {R"({})", true, true},
        {R"({"clientConfigReady": false})", true, false},
        {R"({"clientConfigReady": "no"})", true, true},
        {R"({"protocols": [{"code": "amnezia", "title": "Amnezia"}]})", true, false},
        {R"({"protocols": ["wireguard_udp"]})", true, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.json);
        const ServerLocation s = ServerLocation::fromCatalogJson(Json::parse(row.json));
        EXPECT_EQ(s.available, row.available);
        EXPECT_EQ(s.isCurrentClientReady(), row.ready);
        // With the second argument true, the subtitle is the unavailable label exactly when the
        // record is not ready. This holds for unavailable rows as well.
        EXPECT_EQ(vantrelPublicServerSubtitle(s, true) == u"Недоступен"_s, !row.ready);
    }
}

// Each row pairs a raw title with the shown one. Provider and technical words are removed,
// separators and runs of spaces collapse, and text left empty, or holding only the bare brand
// word, shows the generic server label. A brand word next to a place stays. "WireGuardian" is
// untouched, so only whole words are dropped.
TEST(ServerLocationTest, PublicTitlesDropTechnicalWords) {
    const std::pair<QString, QString> cases[] = {
        {u"RUVDS WireGuard - Amsterdam #2"_s, u"Amsterdam #2"_s},
        {u"  ru vds   London   #1 • "_s, u"London #1"_s},
        {u"Frankfurt wireguard_udp endpoint"_s, u"Frankfurt"_s},
        {u"TimeWeb hidden   test VPN-node"_s, u"Сервер"_s},
        {u"Vantrel"_s, u"Сервер"_s},
        {u"Vantrel Riga"_s, u"Vantrel Riga"_s},
        {u"WireGuardian"_s, u"WireGuardian"_s},
    };
    for (const auto &[title, shown] : cases) {
        SCOPED_TRACE(title.toStdString());
        ServerLocation s = server(u"x"_s);
        s.title = title;
        EXPECT_EQ(vantrelPublicServerTitle(s), shown);
    }
    // The automatic entry has its own fixed title, and its own subtitle when the second argument
    // is true, whatever its record holds.
    EXPECT_EQ(vantrelPublicServerTitle(ServerLocation::automaticFromCatalog()), u"Авто"_s);
    EXPECT_EQ(vantrelPublicServerSubtitle(ServerLocation::automaticFromCatalog(), true), u"Автовыбор"_s);
}

// The first list wins. Ids are compared after trimming, so " a " hides the later "a" but keeps its
// own spacing in the result. A blank id is dropped. "b" and "B" both stay, so the comparison is
// case-sensitive. The result leads with the local-list automatic entry.
TEST(ServerCatalogueTest, MergeKeepsFirstOccurrenceOfEachTrimmedId) {
    ServerLocation spaced = server(u" a "_s);
    spaced.title = u"spaced"_s;
    const QList<ServerLocation> merged = _mergeServerCatalogs({spaced, server(u""_s), server(u"b"_s)}, {server(u"a"_s), server(u"B"_s)});
    EXPECT_EQ(idsOf(merged), (QStringList{u"auto"_s, u" a "_s, u"b"_s, u"B"_s}));
    EXPECT_EQ(merged[0], ServerLocation::automaticFromLocalList());
    // When the first list already starts with an automatic entry, the result still has just one
    // "auto" id.
    EXPECT_EQ(idsOf(_mergeServerCatalogs({ServerLocation::automaticFromCatalog(), server(u"a"_s)}, {})), (QStringList{u"auto"_s, u"a"_s}))
        << "an automatic entry already there";
}

// A failed answer, an empty list, or a list of only blank ids and non-objects all give the same
// result. That result is the automatic entry, the fallback ids, then the known entries not already
// present (old-1, since nl-ams-2 is in the fallback), and the choice is kept. A usable list gives
// auto plus the listed ids, duplicates included. The choice survives only if it is listed and
// ready; otherwise it becomes auto.
TEST(ServerCatalogueTest, AnswersMakeTheListAndKeepTheChoiceById) {
    // These are the ids the expectations place between the automatic entry and the known entries
    // whenever no usable server came back.
    const QStringList fallback{u"nl-ams-1"_s, u"nl-ams-2"_s, u"gb-lon-1"_s};
    const QList<ServerLocation> known{ServerLocation::automaticFromCatalog(), server(u"old-1"_s), server(u"nl-ams-2"_s)};
    struct Case {
        const char *name;
        ApiResult<Json> answer;
        QString selected;
        QStringList ids;
        QString chosen;
        bool decided;
    };
    const Case cases[] = {
        {"request failed", ApiResult<Json>::failure(u"Ошибка сети: timed out"_s), u"old-1"_s,
         QStringList{u"auto"_s} + fallback + QStringList{u"old-1"_s}, u"old-1"_s, false},
        {"no server listed", ApiResult<Json>::success(Json::parse(R"({"servers": []})")), u"nl-ams-1"_s,
         QStringList{u"auto"_s} + fallback + QStringList{u"old-1"_s}, u"nl-ams-1"_s, false},
        {"only blank ids and non-objects", ApiResult<Json>::success(Json::parse(R"({"servers": [{"id": "  "}, 5]})")), u"auto"_s,
         QStringList{u"auto"_s} + fallback + QStringList{u"old-1"_s}, u"auto"_s, false},
        {"unknown and unready servers, duplicates kept",
         ApiResult<Json>::success(Json::parse(R"({"servers": [{"id": "new-1"}, {"id": "old-1", "clientConfigReady": false},
             {"id": "new-1"}], "resilience": {"routeDecision": {"selected": {"serverId": " new-1 ", "score": 91.5,
             "protocol": "", "confidence": "high"}}}})")),
         u"old-1"_s, QStringList{u"auto"_s, u"new-1"_s, u"old-1"_s, u"new-1"_s}, u"auto"_s, true},
        {"the choice is gone", ApiResult<Json>::success(Json::parse(R"({"servers": [{"id": "new-1"}]})")), u"nl-ams-2"_s,
         QStringList{u"auto"_s, u"new-1"_s}, u"auto"_s, false},
        {"the choice is kept", ApiResult<Json>::success(Json::parse(R"({"servers": [{"id": "x"}, {"id": "nl-ams-2"}]})")), u"nl-ams-2"_s,
         QStringList{u"auto"_s, u"x"_s, u"nl-ams-2"_s}, u"nl-ams-2"_s, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A choice missing from known, such as nl-ams-1, is passed as a fresh ready record with
        // that id.
        const auto selected = std::find_if(known.cbegin(), known.cend(), [&](const ServerLocation &s) { return s.id == row.selected; });
        const CatalogueOutcome outcome = applyCatalogAnswer(row.answer, known, selected != known.cend() ? *selected : server(row.selected));
        EXPECT_EQ(idsOf(outcome.servers), row.ids);
        EXPECT_EQ(outcome.selected.id, row.chosen);
        // Only a successful answer leads the list with the catalogue's automatic entry, whose
        // subtitle ends with that word.
        EXPECT_EQ(outcome.servers.first().subtitle.endsWith(u"каталога"_s), row.answer.ok) << "catalogue or local automatic entry";
        if (row.decided) {
            // Only the row with resilience.routeDecision.selected yields a decision. Its serverId
            // " new-1 " is trimmed, score 91.5 becomes 91, the empty protocol becomes no value,
            // and confidence is copied.
            EXPECT_EQ(outcome.routeDecision, (RouteDecision{u"new-1"_s, std::nullopt, 91, u"high"_s}));
        } else {
            EXPECT_EQ(outcome.routeDecision, RouteDecision{});
        }
    }
}

}  // namespace
}  // namespace vantrel
