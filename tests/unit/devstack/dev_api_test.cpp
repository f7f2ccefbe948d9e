// The route table as a whole: every path the client calls exists with its method, every
// account path refuses requests without a valid bearer token, and malformed requests get
// answers instead of crashes.

#include "catalog.h"
#include "devstack_fixture.h"

#include <set>

using namespace vantrel::devstack;
using namespace vantrel::devstack::test;

namespace {

// Adds nothing to the fixture; it gives these tests their own suite name while reusing the
// temporary store, clock and fakes.
class DevApiTest : public DevstackTest {};

// Collects the (method, path) pairs from apiRoutes() and checks that each pair the client sends is
// present, so a missing route, or one registered under another method, fails with that pair in the
// message.
TEST_F(DevApiTest, EveryClientEndpointIsRouted) {
    // Pairs are compared as exact strings, so the trailing slash on the billing orders entry must
    // match the table exactly.
    const std::set<std::pair<std::string, std::string>> clientCalls = {
        {"POST", "/api/v1/auth/login"},           {"POST", "/api/v1/auth/register"},
        {"POST", "/api/v1/auth/challenge/start"}, {"POST", "/api/v1/auth/challenge/verify"},
        {"POST", "/api/v1/auth/phone/start"},     {"POST", "/api/v1/auth/phone/verify"},
        {"GET", "/api/v1/auth/phone/status"},     {"GET", "/api/v1/auth/email/status"},
        {"GET", "/api/v1/catalog/servers"},       {"POST", "/api/v1/client/bootstrap"},
        {"POST", "/api/v1/client/config"},        {"POST", "/api/v1/client/route-events"},
        {"GET", "/api/v1/updates/manifest"},      {"POST", "/api/v1/support/reports"},
        {"GET", "/api/v1/catalog/tariffs"},       {"POST", "/api/v1/subscription/quote"},
        {"GET", "/api/v1/subscription/me"},       {"GET", "/api/v1/billing/orders/"},
    };
    std::set<std::pair<std::string, std::string>> routed;
    // Only method and path are compared here; the access level and the prefix flag are checked by
    // the next test.
    for (const auto &route : apiRoutes()) routed.insert({route.method, route.path});
    for (const auto &wanted : clientCalls) EXPECT_TRUE(routed.count(wanted)) << wanted.first << " " << wanted.second;
}

// For every Access::Bearer route, each of three bad tokens must get 401, and the real token must
// get anything but 401; the control check allows other statuses because an empty body may still
// fail that route's own validation.
TEST_F(DevApiTest, AccountRoutesNeedAValidBearerToken) {
    // A real registered account, so the final check shows that the 401s come from the token and
    // not from the route itself.
    const std::string token = signUp("ann@example.com");
    for (const auto &route : apiRoutes()) {
        if (route.access != Access::Bearer) continue;
        // A route flagged as a prefix needs something after it to form a concrete path, so the
        // sample id "ord_1" is appended.
        const std::string path = std::string(route.path) + (route.prefix ? "ord_1" : "");
        // Rejected tokens: none at all (call() then sends no Authorization header), a value shaped
        // like a token but never issued, and the valid token with one extra character, which
        // catches a comparison that only checks a prefix.
        for (const std::string &presented : {std::string(), std::string("vt_not-a-token"), token + "x"}) {
            const Reply reply = call(route.method, path, Json::object(), presented);
            EXPECT_EQ(reply.status, 401) << route.path << " with '" << presented << "'";
        }
        EXPECT_NE(call(route.method, path, Json::object(), token).status, 401) << route.path;
    }
}

// Routing errors are told apart: an unknown path gives 404, a known path with the wrong method
// gives 405, e.g. GET on the POST-only login and POST on the GET-only /healthz.
TEST_F(DevApiTest, UnknownPathsMethodsAndBodies) {
    EXPECT_EQ(call("GET", "/api/v1/nothing").status, 404);
    EXPECT_EQ(call("GET", "/api/v1/auth/login").status, 405);
    EXPECT_EQ(call("POST", "/healthz").status, 405);

    // Goes straight to DevApi::handle with a raw body, because call() always serializes a JSON
    // object and cannot send invalid JSON.
    ApiRequest broken;
    broken.method = "POST";
    broken.path = "/api/v1/auth/login";
    broken.body = "{\"email\": ";
    EXPECT_EQ(DevApi(store, context).handle(broken).status, 400);
    // Valid JSON that is not an object is refused like truncated JSON.
    broken.body = "[1, 2]";
    EXPECT_EQ(DevApi(store, context).handle(broken).status, 400);
    // An empty body becomes an empty object, so login runs and fails on missing credentials with
    // 401 rather than 400.
    broken.body = "";
    EXPECT_EQ(DevApi(store, context).handle(broken).status, 401) << "an empty body is an empty object";
}

// The depth check runs before parsing, so 100,000 levels are refused with 400 without being
// parsed; the cases pin the exact boundary and how quoted text is skipped while counting.
TEST_F(DevApiTest, DeeplyNestedBodiesAreRefusedBeforeTheyAreParsed) {
    // The email value sits inside depth-1 arrays, so with the outer object the body is exactly
    // depth levels deep; e.g. nested(3) is {"email": [[]]}, three levels.
    const auto nested = [](int depth, const std::string &inner = "") {
        return "{\"email\": " + std::string(depth - 1, '[') + inner + std::string(depth - 1, ']') + "}";
    };
    struct Case {
        const char *name;
        std::string body;
        int status;
        std::string detail;
    };
    // At exactly kMaxJsonDepth the body passes and login rejects the non-string email as bad
    // credentials. In the last case the inner text is a string holding one escaped backslash
    // followed by [[]]; the string must end at the quote after \\, so those two arrays count and
    // the body reaches kMaxJsonDepth+2. The escaped-quote case needs the opposite: \" must not end
    // the string, or its 100 braces would count as nesting.
    const std::vector<Case> cases{
        {"100,000 levels, no sign-in", nested(100000), 400, "JSON body nested too deeply"},
        {"one level too deep", nested(kMaxJsonDepth + 1), 400, "JSON body nested too deeply"},
        {"as deep as allowed", nested(kMaxJsonDepth), 401, "invalid credentials"},
        {"brackets inside a string do not count", "{\"email\": \"" + std::string(100, '[') + "\"}", 401, "invalid credentials"},
        {"an escaped quote does not end the string", "{\"email\": \"\\\"" + std::string(100, '{') + "\"}", 401, "invalid credentials"},
        {"a string ends at its quote", nested(kMaxJsonDepth, "\"\\\\\", [[]]"), 400, "JSON body nested too deeply"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApiRequest request;
        request.method = "POST";
        request.path = "/api/v1/auth/login";
        request.body = c.body;
        const Reply reply = DevApi(store, context).handle(request);
        EXPECT_EQ(reply.status, c.status);
        // The detail text tells a depth refusal from a credentials refusal, since both cases share
        // a status code with other cases.
        EXPECT_EQ(textOf(reply.body, "detail"), c.detail);
    }
}

// context.instance is set before the call, and since call() builds a new DevApi each time,
// /healthz reports the changed value.
TEST_F(DevApiTest, HealthNamesTheInstance) {
    context.instance = "fallback";
    const Reply health = call("GET", "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body["ok"], true);
    EXPECT_EQ(textOf(health.body, "instance"), "fallback");
}

// In the fixture, nl-ams-1 and nl-ams-2 have edge slots, while gb-lon-1 has none and is marked
// clientConfigReady false, so it is listed without an endpoint. The route decision picks nl-ams-1,
// whose healthScore 97 in testServers() comes back as its score.
TEST_F(DevApiTest, CatalogueWithNotReadyServerAndRouteDecision) {
    const Reply reply = call("GET", "/api/v1/catalog/servers?channel=stable&currentVersion=0.2.39-windows-clean-server-ui");
    ASSERT_EQ(reply.status, 200);
    const Json catalog = reply.body["catalog"];
    ASSERT_EQ(catalog["servers"].size(), 3u);
    // Servers keep the order of testServers(); index 0 is nl-ams-1 on slot 0, whose endpointHost
    // is 10.77.0.31.
    const Json &ready = catalog["servers"][0];
    EXPECT_EQ(textOf(ready["endpoint"], "host"), "10.77.0.31");
    EXPECT_EQ(ready["clientConfigReady"], true);
    EXPECT_EQ(textOf(ready["protocols"][0], "code"), "wireguard_udp");
    const Json &london = catalog["servers"][2];
    EXPECT_EQ(london["clientConfigReady"], false);
    EXPECT_FALSE(london.contains("endpoint"));

    const Json selected = catalog["resilience"]["routeDecision"]["selected"];
    EXPECT_EQ(textOf(selected, "serverId"), "nl-ams-1");
    EXPECT_EQ(selected["score"], 97);
    EXPECT_EQ(textOf(selected, "protocol"), "wireguard_udp");
    EXPECT_EQ(textOf(selected, "confidence"), "high");
}

// A plain TEST without the fixture, since it only builds layouts. erase(1) removes the second slot
// (vtedge1), so nl-ams-2, which names edgeSlot 1, no longer has a slot and must not issue configs,
// and its catalogue entry says so.
TEST(StackLayout, ServerWithoutLiveSlotIssuesNothing) {
    Json edge = testEdge();
    edge["slots"].erase(1);
    const StackLayout layout = stackLayoutFromJson(testServers(), edge);
    EXPECT_TRUE(layout.server("nl-ams-1")->issuesConfigs);
    EXPECT_FALSE(layout.server("nl-ams-2")->issuesConfigs);
    EXPECT_FALSE(layout.server("gb-lon-1")->issuesConfigs);
    EXPECT_EQ(catalogServerEntry(layout, *layout.server("nl-ams-2"))["clientConfigReady"], false);

    // A slot without its publicKey makes the layout unusable, and stackLayoutFromJson throws
    // std::runtime_error instead of returning it.
    Json broken = testEdge();
    broken["slots"][0].erase("publicKey");
    EXPECT_THROW(stackLayoutFromJson(testServers(), broken), std::runtime_error);
}

}  // namespace
