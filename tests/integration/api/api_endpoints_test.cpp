// Every endpoint against a loopback server: method, path and query, body with its key
// order, authentication, and what each answer shape turns into.

#include "app/api/corlix_api.h"
#include "app/api/vantrel_update_manifest.h"
#include "app/api/wire_guard_config_response.h"
#include "tests/integration/api/api_test_environment.h"
#include "tests/support/await.h"
#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using test::ScriptedAnswer;
using test::ScriptedHttpServer;

// What a call answered, flattened for comparison.
struct Outcome {
    bool ok = false;
    QString text;  // the data as JSON text (a plan name as a JSON string), or the error

    // Defaulted comparison of both fields, which EXPECT_EQ uses.
    bool operator==(const Outcome &) const = default;
};

// Found by gtest through argument lookup; failure messages print an Outcome as ok or failed
// followed by its text.
void PrintTo(const Outcome &outcome, std::ostream *out) {
    *out << (outcome.ok ? "ok " : "failed ") << outcome.text.toStdString();
}

Outcome ok(const char *json) {
    return {true, QString::fromUtf8(json)};
}

Outcome failed(const QString &error) {
    return {false, error};
}

// Flattens the parsed configuration into three strings so that an expectation can be written as
// JSON text.
Json configAsJson(const WireGuardConfigResponse &config) {
    return Json{{"configText", utf8(config.configText)}, {"serverId", utf8(config.serverId)}, {"serverTitle", utf8(config.serverTitle)}};
}

// hasUpdate() is included so that a case checks what the manifest concludes, not only what was
// parsed.
Json manifestAsJson(const VantrelUpdateManifest &manifest) {
    return Json{{"latestVersion", utf8(manifest.latestVersion)}, {"required", manifest.required}, {"hasUpdate", manifest.hasUpdate()}};
}

template <typename T, typename ToJson>
Outcome outcomeOf(const ApiResult<T> &result, ToJson toJson) {
    // A failure without an error text shows as <no error>, so it still compares and prints.
    if (!result.ok) return failed(result.error.value_or(u"<no error>"_s));
    // The data, flattened by toJson, is dumped as JSON text.
    return {true, fromUtf8(toJson(*result.data).dump())};
}

Outcome outcomeOf(const ApiResult<Json> &result) {
    // Json results compare as the data itself.
    return outcomeOf(result, [](const Json &data) { return data; });
}

// One client object shared by all cases; each test sets up its own environment around it.
const CorlixApi api;

// Wraps a coroutine-returning call into a runner that awaits it to completion and flattens the
// result.
std::function<Outcome()> call(std::function<QCoro::Task<ApiResult<Json>>()> request) {
    return [request] { return outcomeOf(test::await(request())); };
}

// One request expectation: the call, what the server must receive, what it answers and what the
// call must return.
struct EndpointCase {
    const char *name;
    std::function<Outcome()> run;
    QByteArray method;
    QByteArray target;
    QByteArray body;           // empty: no body
    QByteArray authorization;  // empty: no header
    // Whether the x-vantrel-platform header must be present.
    bool productHeaders;
    ScriptedAnswer answer;
    Outcome expected;
};

QList<EndpointCase> requestCases() {
    // The version the client reports, expected in queries and bodies.
    const QByteArray v = "0.2.39-windows-clean-server-ui";
    ClientRouteEvent full;
    full.accessToken = u"tok"_s;
    // The padded values of this event are expected trimmed in the body, for example the device id
    // as dev_1.
    full.deviceUid = u" dev_1 "_s;
    full.serverId = u" nl-1 "_s;
    full.protocol = u"wireguard_udp"_s;
    full.transport = u"udp"_s;
    full.stage = u"handshake"_s;
    full.ok = false;
    full.latencyMs = 120;
    full.errorCode = u" no_handshake "_s;
    full.message = u" timeout "_s;
    full.details = Json{{"attempt", 2}};
    ClientRouteEvent sparse;
    sparse.accessToken = u"tok"_s;
    sparse.deviceUid = u"dev_1"_s;
    // A blank server id is expected as auto. Unset protocol and transport are expected as
    // wireguard_udp and udp. Unset latency, error code and message, and empty details, are left
    // out of the body.
    sparse.serverId = u"  "_s;
    sparse.stage = u"connect"_s;
    sparse.ok = true;
    sparse.details = Json::object();
    // Its fields map in order to the quote body's trafficPack, trafficGb, unlimitedApps, devices
    // and dedicatedIp.
    TariffQuoteRequest quote{u"gb20"_s, 20, {u"telegram"_s, u"youtube"_s}, 2, false};

    // The cases pin down these rules. Answers wrapped in catalog are unwrapped and other keys
    // dropped. Ids are trimmed, and a blank server, client or device id leaves its key out. The
    // configuration's server title falls back to its id, and required as yes reads as true. Query
    // values and path segments are percent-encoded (pre view as pre%20view, ord/1 2 as
    // ord%2F1%202). A blank plan name reads as Base. Bootstrap, configuration and plan name send
    // no product headers.
    return {
        {"challenge start", call([] { return api.startAuthChallenge(u"a@b.c"_s); }), "POST", "/api/v1/auth/challenge/start",
         R"({"method":"email_code","email":"a@b.c"})", "", true, ScriptedAnswer::json(200, R"({"deliveryStatus":"sent"})"),
         ok(R"({"deliveryStatus":"sent"})")},
        {"phone start", call([] { return api.startPhoneConfirmation(u"tok"_s, u"+79001234567"_s); }), "POST", "/api/v1/auth/phone/start",
         R"({"phone":"+79001234567"})", "Bearer tok", true, ScriptedAnswer::json(200, "{}"), ok("{}")},
        {"phone verify", call([] { return api.verifyPhoneConfirmation(u"tok"_s, u"1234"_s, u"+7900"_s); }), "POST",
         "/api/v1/auth/phone/verify", R"({"phone":"+7900","code":"1234"})", "Bearer tok", true, ScriptedAnswer::json(200, R"({"ok":true})"),
         ok(R"({"ok":true})")},
        {"phone status", call([] { return api.fetchPhoneStatus(u"tok"_s); }), "GET", "/api/v1/auth/phone/status", "", "Bearer tok", true,
         ScriptedAnswer::json(200, R"({"phone":null})"), ok(R"({"phone":null})")},
        {"email status", call([] { return api.fetchEmailStatus(u"tok"_s); }), "GET", "/api/v1/auth/email/status", "", "Bearer tok", true,
         ScriptedAnswer::json(200, "{}"), ok("{}")},
        {"server catalogue", call([] { return api.fetchServerCatalog(); }), "GET",
         "/api/v1/catalog/servers?channel=stable&currentVersion=" + v, "", "", true,
         ScriptedAnswer::json(200, R"({"catalog":{"servers":[]},"x":1})"), ok(R"({"servers":[]})")},
        {"bootstrap", call([] { return api.bootstrapClient(u"tok"_s, u"dev_1"_s, u"PC"_s); }), "POST", "/api/v1/client/bootstrap",
         R"({"deviceUid":"dev_1","deviceName":"PC","platform":"windows","appVersion":")" + v + R"(","releaseChannel":"stable"})",
         "Bearer tok", false, ScriptedAnswer::json(200, R"({"device":{}})"), ok(R"({"device":{}})")},
        {"configuration for a server",
         [] { return outcomeOf(test::await(api.fetchWireGuardConfig(u"tok"_s, u"dev_1"_s, u" nl-1 "_s)), configAsJson); }, "POST",
         "/api/v1/client/config", R"({"deviceUid":"dev_1","mode":"full","releaseChannel":"stable","serverId":"nl-1"})", "Bearer tok", false,
         ScriptedAnswer::json(200, R"({"config":"[Interface]\n","server":{"id":" nl-1 ","title":"Amsterdam"}})"),
         ok(R"({"configText":"[Interface]\n","serverId":"nl-1","serverTitle":"Amsterdam"})")},
        {"configuration, automatic choice",
         [] { return outcomeOf(test::await(api.fetchWireGuardConfig(u"tok"_s, u"dev_1"_s, u"  "_s)), configAsJson); }, "POST",
         "/api/v1/client/config", R"({"deviceUid":"dev_1","mode":"full","releaseChannel":"stable"})", "Bearer tok", false,
         ScriptedAnswer::json(200, R"({"configText":"x","endpointAssignment":{"serverId":"de-1"}})"),
         ok(R"({"configText":"x","serverId":"de-1","serverTitle":"de-1"})")},
        {"route event, every key", call([full] { return api.postClientRouteEvent(full); }), "POST", "/api/v1/client/route-events",
         R"({"deviceUid":"dev_1","serverId":"nl-1","protocol":"wireguard_udp","transport":"udp","stage":"handshake","ok":false,"appVersion":")" +
             v + R"(","latencyMs":120,"errorCode":"no_handshake","message":"timeout","details":{"attempt":2}})",
         "Bearer tok", true, ScriptedAnswer::json(200, "{}"), ok("{}")},
        {"route event, defaults", call([sparse] { return api.postClientRouteEvent(sparse); }), "POST", "/api/v1/client/route-events",
         R"({"deviceUid":"dev_1","serverId":"auto","protocol":"wireguard_udp","transport":"udp","stage":"connect","ok":true,"appVersion":")" +
             v + R"("})",
         "Bearer tok", true, ScriptedAnswer::json(200, "{}"), ok("{}")},
        {"manifest with client id",
         [] { return outcomeOf(test::await(api.fetchUpdateManifest(u"stable"_s, u" dev_1 "_s)), manifestAsJson); }, "GET",
         "/api/v1/updates/manifest?platform=windows&channel=stable&currentVersion=" + v + "&clientId=dev_1", "", "", true,
         ScriptedAnswer::json(200, R"({"manifest":{"latestVersion":"0.3.0","required":"yes"}})"),
         ok(R"({"latestVersion":"0.3.0","required":true,"hasUpdate":true})")},
        {"manifest without client id",
         [] { return outcomeOf(test::await(api.fetchUpdateManifest(u"pre view"_s, u"  "_s)), manifestAsJson); }, "GET",
         "/api/v1/updates/manifest?platform=windows&channel=pre%20view&currentVersion=" + v, "", "", true,
         ScriptedAnswer::json(200, R"({"latestVersion":"0.3.0","updateAvailable":null})"),
         ok(R"({"latestVersion":"0.3.0","required":false,"hasUpdate":false})")},
        {"support report", call([] { return api.sendSupportReport(u"tok"_s, u" dev_1 "_s, u"H4sI"_s, u"сводка"_s); }), "POST",
         "/api/v1/support/reports", R"({"report":"H4sI","summary":"сводка","appVersion":")" + v + R"(","deviceUid":"dev_1"})", "Bearer tok",
         true, ScriptedAnswer::json(200, R"({"code":"R-1"})"), ok(R"({"code":"R-1"})")},
        {"support report without device", call([] { return api.sendSupportReport(u"tok"_s, u" "_s, u"r"_s, u"s"_s); }), "POST",
         "/api/v1/support/reports", R"({"report":"r","summary":"s","appVersion":")" + v + R"("})", "Bearer tok", true,
         ScriptedAnswer::json(200, "{}"), ok("{}")},
        {"tariff catalogue", call([] { return api.fetchTariffCatalog(); }), "GET", "/api/v1/catalog/tariffs", "", "", true,
         ScriptedAnswer::json(200, R"({"catalog":{"packs":[1]}})"), ok(R"({"packs":[1]})")},
        {"quote", call([quote] { return api.quoteTariff(quote); }), "POST", "/api/v1/subscription/quote",
         R"({"trafficPack":"gb20","trafficGb":20,"unlimitedApps":["telegram","youtube"],"devices":2,"dedicatedIp":false})", "", true,
         ScriptedAnswer::json(200, R"({"total":199})"), ok(R"({"total":199})")},
        {"plan name from code",
         [] { return outcomeOf(test::await(api.fetchPlanName(u"tok"_s)), [](const QString &name) { return Json(utf8(name)); }); }, "GET",
         "/api/v1/subscription/me", "", "Bearer tok", false, ScriptedAnswer::json(200, R"({"planCode":"pro"})"), ok(R"("pro")")},
        {"plan name default",
         [] { return outcomeOf(test::await(api.fetchPlanName(u"tok"_s)), [](const QString &name) { return Json(utf8(name)); }); }, "GET",
         "/api/v1/subscription/me", "", "Bearer tok", false, ScriptedAnswer::json(200, R"({"planName":""})"), ok(R"("Base")")},
        {"subscription", call([] { return api.fetchSubscriptionProfile(u"tok"_s); }), "GET", "/api/v1/subscription/me", "", "Bearer tok",
         true, ScriptedAnswer::json(200, R"({"plan":"x"})"), ok(R"({"plan":"x"})")},
        {"billing order", call([] { return api.fetchBillingOrder(u"tok"_s, u"ord/1 2"_s); }), "GET", "/api/v1/billing/orders/ord%2F1%202",
         "", "Bearer tok", true, ScriptedAnswer::json(200, R"({"status":"paid"})"), ok(R"({"status":"paid"})")},
    };
}

TEST(ApiEndpoints, RequestsAndAnswers) {
    for (const EndpointCase &c : requestCases()) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server;
        // A fresh server for each case, scripted with that case's answer for "/".
        server.answer("/", c.answer);
        // This server is the client's only base.
        test::ApiTestEnvironment environment({server.baseUrl()});

        EXPECT_EQ(c.run(), c.expected);

        // Exactly one exchange: the call made a single request, and nothing else reached the
        // server.
        ASSERT_EQ(server.exchanges().size(), 1);
        const test::HttpExchange &sent = server.exchanges().first();
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.target, c.target);
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.header("authorization"), c.authorization);
        // A Content-Type header is expected exactly when a body is sent.
        EXPECT_EQ(sent.hasHeader("content-type"), !c.body.isEmpty());
        EXPECT_EQ(sent.hasHeader("x-vantrel-platform"), c.productHeaders);
    }
}

// expected takes the server's base URL because some error texts quote the full request URI.
struct AnswerCase {
    const char *name;
    std::function<Outcome()> run;
    ScriptedAnswer answer;
    std::function<Outcome(const QString &base)> expected;
};

QList<AnswerCase> answerCases() {
    // Makes an expectation that ignores the base.
    const auto fixed = [](Outcome outcome) { return [outcome](const QString &) { return outcome; }; };
    // No server id, so the configuration request asks for an automatic choice.
    const auto config = [] { return outcomeOf(test::await(api.fetchWireGuardConfig(u"tok"_s, u"dev_1"_s, std::nullopt)), configAsJson); };
    const auto planName = [] {
        return outcomeOf(test::await(api.fetchPlanName(u"tok"_s)), [](const QString &name) { return Json(utf8(name)); });
    };
    // Answers of the wrong shape fail with messages naming the endpoint or the missing catalogue.
    // An error status passes through with its code, body and URI, under a prefix that depends on
    // the call: the network prefix for most calls, and their own prefixes for configuration and
    // bootstrap.
    return {
        {"object endpoint answered with a list", call([] { return api.startAuthChallenge(u"a@b.c"_s); }), ScriptedAnswer::json(200, "[]"),
         fixed(failed(u"Некорректный ответ auth/challenge/start."_s))},
        {"billing order answered with text", call([] { return api.fetchBillingOrder(u"t"_s, u"1"_s); }),
         ScriptedAnswer::json(200, R"("paid")"), fixed(failed(u"Некорректный ответ billing order."_s))},
        {"server catalogue as a list", call([] { return api.fetchServerCatalog(); }), ScriptedAnswer::json(200, R"({"catalog":[]})"),
         fixed(failed(u"Сервер не вернул каталог серверов."_s))},
        {"server catalogue not an object", call([] { return api.fetchServerCatalog(); }), ScriptedAnswer::json(200, "[1]"),
         fixed(failed(u"Некорректный ответ catalog/servers."_s))},
        {"tariff catalogue missing", call([] { return api.fetchTariffCatalog(); }), ScriptedAnswer::json(200, "{}"),
         fixed(failed(u"Сервер не вернул каталог тарифов."_s))},
        {"manifest not an object",
         [] { return outcomeOf(test::await(api.fetchUpdateManifest(u"stable"_s, std::nullopt)), manifestAsJson); },
         ScriptedAnswer::json(200, "[]"), fixed(failed(u"Некорректный ответ updates/manifest."_s))},
        {"request failure passes through", call([] { return api.fetchEmailStatus(u"t"_s); }), ScriptedAnswer::json(404, "gone"),
         [](const QString &base) {
             // The message carries status 404, the answer body and the full URI on this server's
             // base.
             return failed(u"Ошибка сети: Ошибка сервера (404): gone, uri = "_s + base + u"/api/v1/auth/email/status"_s);
         }},
        {"empty configuration", config, ScriptedAnswer::json(200, " "), fixed(failed(u"Сервер вернул пустой конфиг."_s))},
        {"blank configuration text", config, ScriptedAnswer::json(200, R"({"configText":"  \n"})"),
         fixed(failed(u"Сервер вернул пустой configText."_s))},
        {"configuration refused", config, ScriptedAnswer::json(409, "other account"),
         [](const QString &base) {
             // A refused configuration keeps the server's error under the configuration prefix.
             return failed(u"Не удалось получить конфиг: Ошибка сервера (409): other account, uri = "_s + base +
                           u"/api/v1/client/config"_s);
         }},
        {"configuration as a list", config, ScriptedAnswer::json(200, "[]"),
         fixed(failed(u"Не удалось получить конфиг: Malformed configuration answer: not a JSON object"_s))},
        {"bootstrap refused", call([] { return api.bootstrapClient(u"t"_s, u"d"_s, u"n"_s); }), ScriptedAnswer::json(403, "no"),
         [](const QString &base) {
             // Bootstrap wraps its own status text under a bootstrap prefix.
             return failed(u"Ошибка bootstrap: Ошибка bootstrap (403): no, uri = "_s + base + u"/api/v1/client/bootstrap"_s);
         }},
        {"plan name refused", planName, ScriptedAnswer::json(401, "expired"),
         [](const QString &base) {
             // An expired token is reported as a network error, like other failed requests.
             return failed(u"Ошибка сети: Ошибка сервера (401): expired, uri = "_s + base + u"/api/v1/subscription/me"_s);
         }},
    };
}

TEST(ApiEndpoints, AnswersOfTheWrongShapeAndFailures) {
    for (const AnswerCase &c : answerCases()) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server;
        server.answer("/", c.answer);
        test::ApiTestEnvironment environment({server.baseUrl()});
        // The expected outcome is built from this server's base, since the base varies with each
        // server.
        EXPECT_EQ(c.run(), c.expected(server.baseUrl()));
    }
}

// A whitespace-only device id fails both calls before any request is made.
TEST(ApiEndpoints, ABlankDeviceIdSendsNothing) {
    ScriptedHttpServer server;
    test::ApiTestEnvironment environment({server.baseUrl()});
    ClientRouteEvent event;
    event.accessToken = u"t"_s;
    event.deviceUid = u"  "_s;

    EXPECT_EQ(outcomeOf(test::await(api.fetchWireGuardConfig(u"t"_s, u"   "_s, std::nullopt)), configAsJson),
              failed(u"Отсутствует device id."_s));
    EXPECT_EQ(outcomeOf(test::await(api.postClientRouteEvent(event))), failed(u"Отсутствует device id."_s));
    // Zero connections shows that no connection was opened at all, not only that no request was
    // sent.
    EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace vantrel
