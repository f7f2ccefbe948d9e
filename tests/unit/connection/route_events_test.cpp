// What a route event tells the service: the stages' details and the request body fields.

#include "app/connection/route_events.h"

#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// probeRouteEvent copies ok and the latency from the probe. The message it is given is used only
// on success; a failure gets a fixed rejection message and an error code built from the status
// (403 gives youtube_http_403) or youtube_probe_failed when nothing answered.
TEST(RouteEventsTest, ProbeEvents) {
    struct Case {
        const char *name;
        PostConnectProbeResult probe;
        std::optional<QString> errorCode;
        QString message;
        Json statusCode, error;
    };
    const QString target = u"https://probe/generate_204"_s;
    const QString rejected = u"VPN поднялся, но YouTube не открылся через этот узел."_s;
    const Case cases[] = {
        {"answered 204",
         {true, target, 204, 80, std::nullopt},
         std::nullopt,
         u"YouTube route confirmed after VPN connect."_s,
         204,
         nullptr},
        {"answered 403", {false, target, 403, 90, u"http_403"_s}, u"youtube_http_403"_s, rejected, 403, "http_403"},
        {"nobody answered",
         {false, target, std::nullopt, 6000, u"Connection refused"_s},
         u"youtube_probe_failed"_s,
         rejected,
         nullptr,
         "Connection refused"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // connectEventDetails(2, 3, true) supplies attempt, candidates and autoMode. The probe's
        // target, status code and error are added to them.
        const RouteEvent event = probeRouteEvent(u"post_connect_probe"_s, row.probe, u"YouTube route confirmed after VPN connect."_s,
                                                 connectEventDetails(2, 3, true));
        EXPECT_EQ(event.ok, row.probe.ok);
        EXPECT_EQ(event.errorCode, row.errorCode);
        EXPECT_EQ(event.message, row.message);
        EXPECT_EQ(event.latencyMs, row.probe.latencyMs);
        // A missing status code or error is sent as JSON null, not left out.
        const Json expected = {
            {"attempt", 2},      {"candidates", 3}, {"autoMode", true}, {"target", utf8(target)}, {"statusCode", row.statusCode},
            {"error", row.error}};
        EXPECT_EQ(event.details, expected);
    }
}

// switchEventDetails adds the requested server's id to the attempt and candidate counts.
TEST(RouteEventsTest, SwitchDetailsNameTheRequestedServer) {
    const Json expected = {{"requestedServerId", "nl-ams-2"}, {"attempt", 1}, {"candidates", 2}};
    EXPECT_EQ(switchEventDetails(u"nl-ams-2"_s, 1, 2), expected);
}

// clientRouteEventFor maps the server onto the request. The automatic entry is sent as "auto" with
// wireguard_udp over udp; any other server keeps its id, transport becomes auto, and an empty
// protocol code falls back to wireguard_udp.
TEST(RouteEventsTest, RequestFields) {
    struct Case {
        const char *name;
        ServerLocation server;
        QString serverId, protocol, transport;
    };
    ServerLocation automatic = ServerLocation::automaticInitialSelection();
    // The id is overwritten, yet serverId is still "auto", so the automatic entry is recognised by
    // something other than its id.
    automatic.id = u"auto-from-list"_s;
    ServerLocation amnezia;
    amnezia.id = u"nl-ams-9"_s;
    amnezia.protocolCode = u"amnezia_wg"_s;
    ServerLocation unnamedProtocol;
    unnamedProtocol.id = u"x"_s;
    unnamedProtocol.protocolCode.clear();
    const Case cases[] = {
        {"automatic entry", automatic, u"auto"_s, u"wireguard_udp"_s, u"udp"_s},
        {"another protocol", amnezia, u"nl-ams-9"_s, u"amnezia_wg"_s, u"auto"_s},
        {"no protocol", unnamedProtocol, u"x"_s, u"wireguard_udp"_s, u"auto"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const RouteEvent event{u"connect"_s, false, u"connect_failed"_s, u"Служба занята."_s, 420, Json::object()};
        const ClientRouteEvent request = clientRouteEventFor(row.server, event, u"token"_s, u"device-1"_s);
        EXPECT_EQ(request.serverId, row.serverId);
        EXPECT_EQ(request.protocol, row.protocol);
        EXPECT_EQ(request.transport, row.transport);
        EXPECT_EQ(request.stage, u"connect"_s);
        EXPECT_EQ(request.latencyMs, 420);
        EXPECT_EQ(request.errorCode, u"connect_failed"_s);
        EXPECT_EQ(request.deviceUid, u"device-1"_s);
        // Event details that are an empty object are left out of the request.
        EXPECT_FALSE(request.details.has_value());
    }
}

// A request is sent only with a real session token and a device id that is not blank; "qa-sample"
// and a lone space send nothing. A 401 is only noted under the source route_event, while a 422 is
// logged as a failed route event.
TEST(RouteEventsTest, Reporting) {
    struct Case {
        const char *name;
        QString token;
        std::optional<QString> deviceId;
        test::ScriptedAnswer answer;
        int requests;
        QStringList notes;
        bool failureLogged;
    };
    const auto ok = test::ScriptedAnswer::json(200, R"({"ok":true})");
    const Case cases[] = {
        {"sent", u"token-of-ann"_s, u"device-1"_s, ok, 1, {}, false},
        {"developer session", u"qa-sample"_s, u"device-1"_s, ok, 0, {}, false},
        {"no device identifier", u"token-of-ann"_s, std::nullopt, ok, 0, {}, false},
        {"empty device identifier", u"token-of-ann"_s, u" "_s, ok, 0, {}, false},
        {"invalid session only noted",
         u"token-of-ann"_s,
         u"device-1"_s,
         test::ScriptedAnswer::json(401, R"({"detail":"Invalid token"})"),
         1,
         {u"route_event"_s},
         false},
        {"refused", u"token-of-ann"_s, u"device-1"_s, test::ScriptedAnswer::json(422, R"({"detail":"bad stage"})"), 1, {}, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        test::ScreenTestBed bed;
        test::ScriptedHttpServer api;
        api.answer("/api/v1/client/route-events", row.answer);
        ApiTestScope scope{ApiDeploymentSettings{api.baseUrl(), {}, {}, test::unusedLoopbackPort(), {}}};
        QStringList notes;
        RouteEventReporter::Links links;
        links.accessToken = row.token;
        links.deviceId = [id = row.deviceId]() -> QCoro::Task<std::optional<QString>> { co_return id; };
        links.noteInvalidSession = [&notes](QString, QString source) -> QCoro::Task<> {
            notes << source;
            co_return;
        };
        ServerLocation server;
        server.id = u"nl-ams-1"_s;
        const RouteEvent event{u"connect"_s, false, u"connect_failed"_s, u"Служба занята."_s, 420, connectEventDetails(1, 3, false)};
        // Reported with the request awaited directly, so each case ends before its checks run.
        test::await(RouteEventReporter(links)._reportRouteEvent(server, event));

        EXPECT_EQ(api.count("/api/v1/client/route-events"), row.requests);
        EXPECT_EQ(notes, row.notes);
        const QStringList log = bed.clientLog();
        const bool failureLogged = std::any_of(log.cbegin(), log.cend(), [](const QString &line) {
            return line.startsWith(u"route event failed stage=connect server=nl-ams-1 message="_s);
        });
        EXPECT_EQ(failureLogged, row.failureLogged);
        if (row.requests == 0) continue;
        // The first request's body carries the event's stage, latency and details unchanged, next
        // to the server and device ids.
        const Json body = Json::parse(api.exchanges().first().body.toStdString());
        EXPECT_EQ(body["stage"], "connect");
        EXPECT_EQ(body["serverId"], "nl-ams-1");
        EXPECT_EQ(body["deviceUid"], "device-1");
        EXPECT_EQ(body["latencyMs"], 420);
        EXPECT_EQ(body["details"], connectEventDetails(1, 3, false));
    }
}

}  // namespace
}  // namespace vantrel
