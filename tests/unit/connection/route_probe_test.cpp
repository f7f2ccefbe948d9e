// The post-connect probe against scripted local servers: the first target that answers
// 200..399 decides; a failing status or a broken connection moves on to the next.

#include "app/connection/route_probe.h"

#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// Each row scripts two loopback servers and probes them in order; the expectations show that a
// status from 200 to 399 ends the probe at the first target, while a failing status or a broken
// connection moves on to the second.
TEST(RouteProbeTest, TheFirstTargetThatAnswersDecides) {
    struct Case {
        const char *name;
        std::optional<test::ScriptedAnswer> first, second;  // none: nobody listens
        bool ok;
        int target;  // 1 or 2
        std::optional<int> statusCode;
        QString error;  // its beginning; empty for none
        // Requests that reach the second server; 0 both when the first target decides and when the
        // second has no listener.
        int secondRequests;
    };
    using test::ScriptedAnswer;
    // In "first 500, second refused" the result keeps the first target's status 500 but carries
    // the second target's connection error, so status and error can come from different attempts.
    const Case cases[] = {
        {"first answers 204", ScriptedAnswer::json(204, ""), ScriptedAnswer::json(204, ""), true, 1, 204, {}, 0},
        {"first a redirect status counts", ScriptedAnswer::json(302, ""), std::nullopt, true, 1, 302, {}, 0},
        {"first reset, second 403", ScriptedAnswer::reset(), ScriptedAnswer::json(403, ""), false, 2, 403, u"http_403"_s, 1},
        {"first 500, second refused", ScriptedAnswer::json(500, ""), std::nullopt, false, 2, 500, u"Connection refused"_s, 0},
        {"both refused", std::nullopt, std::nullopt, false, 2, std::nullopt, u"Connection refused"_s, 0},
        {"first refused, second 204", std::nullopt, ScriptedAnswer::json(204, ""), true, 2, 204, {}, 1},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        test::ScreenTestBed bed;
        test::ScriptedHttpServer first, second;
        QStringList targets;
        // A row without an answer scripts no route and points its target at an unused loopback
        // port, so connecting to it is refused instead of timing out.
        for (const auto &[server, answer] : {std::pair{&first, row.first}, std::pair{&second, row.second}}) {
            if (answer) server->answer("/generate_204", *answer);
            targets << (answer ? server->baseUrl() : u"http://127.0.0.1:%1"_s.arg(test::unusedLoopbackPort())) + u"/generate_204"_s;
        }
        // The probe gets a location with only its id set.
        ServerLocation server;
        server.id = u"nl-ams-1"_s;
        const PostConnectProbeResult result = test::await(_probeConnectedTunnelRoute(server, targets));

        EXPECT_EQ(result.ok, row.ok);
        // row.target is 1-based, so target 2 is targets.at(1).
        EXPECT_EQ(result.target, targets.at(row.target - 1));
        EXPECT_EQ(result.statusCode, row.statusCode);
        // An empty expected prefix means the result must carry no error at all; otherwise the
        // error only has to contain that prefix.
        EXPECT_EQ(result.error.has_value(), !row.error.isEmpty());
        if (result.error) {
            EXPECT_TRUE(result.error->contains(row.error)) << result.error->toStdString();
        }
        // In "first answers 204" the second server is scripted yet expects no request, which shows
        // the probe stops at the first success.
        EXPECT_EQ(second.count("/generate_204"), row.secondRequests);
        if (row.first) {
            // Checked only when the first server listens, since otherwise it has no recorded
            // exchange to read.
            EXPECT_EQ(first.exchanges().first().header("user-agent"), "Vantrel/0.2.39-windows-clean-server-ui route-check");
        }
        const QStringList log = bed.clientLog();
        // One log line per tried target, so the count equals row.target: 1 when the first decides,
        // 2 when it falls through.
        const qsizetype lines =
            std::count_if(log.cbegin(), log.cend(), [](const QString &line) { return line.startsWith(u"post connect probe"_s); });
        EXPECT_EQ(lines, row.target);
    }
}

}  // namespace
}  // namespace vantrel
