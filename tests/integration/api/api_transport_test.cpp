// The transport against real loopback servers: routes, bases, the health race, cool-down,
// the preferred base of a remembered session, which answers are worth another try, and what
// a JSON request makes of the body.

#include "app/api/api_transport.h"
#include "app/state/session_store.h"
#include "tests/integration/api/api_test_environment.h"
#include "tests/support/await.h"
#include "tests/support/scripted_http_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using test::ScriptedAnswer;
using test::ScriptedHttpServer;

// The one route every test requests; scripted servers answer it, and the log lines quote it as
// /api/v1/probe.
constexpr char kPath[] = "/api/v1/probe";

// A base on a port from unusedLoopbackPort; the tests below expect a connection to it to be
// refused at once, and the error text reads Connection refused.
QString deadBase() {
    return u"http://127.0.0.1:%1"_s.arg(test::unusedLoopbackPort());
}

// Sends a JSON GET of kPath through the transport and blocks until the coroutine finishes; default
// options carry no token and no payload.
ApiResult<Json> getJson(JsonRequestOptions options = {}) {
    return test::await(CorlixApi::Transport::_jsonRequest(u"GET"_s, QString::fromLatin1(kPath), std::move(options)));
}

// Options holding only a bearer token, passed exactly as given, spaces included; the transport
// decides later whether it is blank.
JsonRequestOptions bearer(const QString &token) {
    JsonRequestOptions options;
    options.bearerToken = token;
    return options;
}

// True when any auth-log message begins with start; the environment has already cut off the
// bracketed prefix, and matching on the start lets tests ignore trailing details such as the error
// text.
bool logged(const test::ApiTestEnvironment &environment, const QString &start) {
    for (const QString &message : environment.authLogMessages()) {
        if (message.startsWith(start)) return true;
    }
    return false;
}

// With one base there is nothing to race, so no /healthz is sent. The direct route is refused. The
// system route then goes through the scripted proxy, which serves the request, and the base is not
// put in cool-down.
TEST(ApiTransport, OneBaseRunsNoRaceAndTriesTheSystemRouteAfterARetriableFailure) {
    const QString base = deadBase();
    test::ApiTestEnvironment environment({base});
    ScriptedHttpServer proxy;
    proxy.answer(kPath, ScriptedAnswer::json(200, R"({"route":"system"})"));
    // Set after the environment cleared every proxy variable, so for this test only the system
    // route finds a proxy here.
    test::ScopedEnv useProxy("http_proxy", proxy.baseUrl());

    const ApiResult<Json> result = getJson();

    ASSERT_TRUE(result.ok) << result.error.value_or(QString()).toStdString();
    EXPECT_EQ(result.data->at("route"), "system");
    ASSERT_EQ(proxy.exchanges().size(), 1);
    // A proxy receives the absolute URL as the request target, so the target is the base plus the
    // path, not the path alone.
    EXPECT_EQ(proxy.exchanges().first().target, (base + QString::fromLatin1(kPath)).toUtf8());
    EXPECT_EQ(proxy.count("/healthz"), 0);
    EXPECT_TRUE(logged(environment, u"HTTP retry candidate failed base="_s + base + u" route=direct error=Connection refused"_s));
    EXPECT_TRUE(logged(environment, u"API GET /api/v1/probe status=200 route=system base="_s + base));
    EXPECT_FALSE(CorlixApi::Transport::_isApiBaseCoolingDown(base));
}

// Of the two bases, only the fallback answers /healthz, once, so it wins the race and serves the
// request with no failed candidate logged. It then becomes the last good base and is placed ahead
// of the primary in the retry order.
TEST(ApiTransport, TheRaceAnswersTheLiveFallbackWhenThePrimaryIsDown) {
    const QString primary = deadBase();
    ScriptedHttpServer fallback;
    fallback.answer("/healthz", ScriptedAnswer::json(200, "ok")).answer(kPath, ScriptedAnswer::json(200, R"({"from":"fallback"})"));
    test::ApiTestEnvironment environment({primary, fallback.baseUrl()});

    const ApiResult<Json> result = getJson();

    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.data->at("from"), "fallback");
    EXPECT_EQ(fallback.count("/healthz"), 1);
    EXPECT_FALSE(logged(environment, u"HTTP retry candidate failed"_s));
    EXPECT_EQ(CorlixApi::Transport::_lastGoodApiBaseUrl(), fallback.baseUrl());
    EXPECT_EQ(CorlixApi::Transport::_orderedApiBaseUrlsForRetry(), QStringList({fallback.baseUrl(), primary}));
}

// The fallback has no /healthz, so the race has no winner and the bases are tried in order. The
// primary fails on the direct route, is not tried on the system route, and starts cooling down.
// The fallback then serves the request.
TEST(ApiTransport, AFailedPrimaryCoolsDownForThreeMinutesAndIsLeftOutOfTheRace) {
    const QString primary = deadBase();
    ScriptedHttpServer fallback;
    fallback.answer(kPath, ScriptedAnswer::json(200, "{}"));  // no /healthz: the race has no winner
    test::ApiTestEnvironment environment({primary, fallback.baseUrl()});

    ASSERT_TRUE(getJson().ok);
    EXPECT_TRUE(logged(environment, u"HTTP retry candidate failed base="_s + primary + u" route=direct"_s));
    EXPECT_FALSE(logged(environment, u"HTTP retry candidate failed base="_s + primary + u" route=system"_s));
    EXPECT_TRUE(CorlixApi::Transport::_isApiBaseCoolingDown(primary));
    EXPECT_EQ(fallback.count("/healthz"), 1);

    // With the primary cooling down only one base is left, so no health check is sent and the
    // /healthz count stays at 1.
    ASSERT_TRUE(getJson().ok);
    EXPECT_EQ(fallback.count("/healthz"), 1) << "a cooling base leaves a single runner: no race";

    // At 179 000 ms after the failure the base is still cooling. After 2 000 ms more the total is
    // 181 000 ms, past three minutes (180 000 ms), so the cool-down is over.
    environment.advance(179'000);
    EXPECT_TRUE(CorlixApi::Transport::_isApiBaseCoolingDown(primary));
    environment.advance(2'000);
    EXPECT_FALSE(CorlixApi::Transport::_isApiBaseCoolingDown(primary));
}

// The remembered session names sessionBase as its base, with a trailing slash, which must still
// match. A 401 from that base ends the request: the error carries the status, body and uri, and
// the other base is never asked.
TEST(ApiTransport, An401FromTheBaseOfARememberedSessionIsFinal) {
    ScriptedHttpServer other;
    ScriptedHttpServer sessionBase;
    other.answer(kPath, ScriptedAnswer::json(200, "{}"));
    sessionBase.answer(kPath, ScriptedAnswer::json(401, R"({"detail":"expired"})"));
    test::ApiTestEnvironment environment({other.baseUrl(), sessionBase.baseUrl()});
    Session session;
    session.accessToken = u"tok-1"_s;
    session.apiBaseUrl = sessionBase.baseUrl() + u'/';
    CorlixApi::rememberSession(session);

    // The token has spaces around it, yet it still has to match the remembered tok-1 for
    // sessionBase to count as the preferred base.
    const ApiResult<Json> result = getJson(bearer(u" tok-1 "_s));

    ASSERT_FALSE(result.ok);
    EXPECT_EQ(*result.error,
              u"Ошибка сети: Ошибка сервера (401): {\"detail\":\"expired\"}, uri = "_s + sessionBase.baseUrl() + u"/api/v1/probe"_s);
    EXPECT_EQ(sessionBase.exchanges().size(), 1);
    EXPECT_EQ(other.exchanges().size(), 0);
}

// With no remembered session there is no preferred base, so a 401 from the primary is only one
// answer and the fallback is tried next.
TEST(ApiTransport, An401WithoutAPreferredBaseGoesOnToTheNextBase) {
    ScriptedHttpServer primary;
    ScriptedHttpServer fallback;
    primary.answer(kPath, ScriptedAnswer::json(401, "no"));
    fallback.answer(kPath, ScriptedAnswer::json(200, R"({"from":"fallback"})"));
    test::ApiTestEnvironment environment({primary.baseUrl(), fallback.baseUrl()});

    const ApiResult<Json> result = getJson(bearer(u"unknown-token"_s));

    ASSERT_TRUE(result.ok);
    EXPECT_EQ(primary.count(kPath), 1);
    EXPECT_FALSE(CorlixApi::Transport::_isApiBaseCoolingDown(primary.baseUrl())) << "a definite answer is no network failure";
}

TEST(ApiTransport, ServerErrorsAndTimeoutAnswersAreRetriedOnTheOtherRouteOthersAreNot) {
    // Each pair is a status and how many times the path is requested. 5xx and 408 are sent once
    // more on the system route, which reaches the same server because no proxy is set. 404 and 400
    // end after the first answer.
    const std::pair<int, int> cases[] = {{503, 2}, {500, 2}, {408, 2}, {404, 1}, {400, 1}};
    for (const auto &[status, attempts] : cases) {
        SCOPED_TRACE(status);
        ScriptedHttpServer server;
        server.answer(kPath, ScriptedAnswer::json(status, "busy"));
        test::ApiTestEnvironment environment({server.baseUrl()});

        const ApiResult<Json> result = getJson();

        ASSERT_FALSE(result.ok);
        // The error puts together the network-error prefix, the server-error text with the status,
        // the body, and the full uri.
        EXPECT_EQ(*result.error, u"Ошибка сети: Ошибка сервера (%1): busy, uri = %2/api/v1/probe"_s.arg(status).arg(server.baseUrl()))
            << result.error->toStdString();
        EXPECT_EQ(server.count(kPath), attempts);
    }
}

// A 200 body becomes the data unchanged: an empty or whitespace-only body gives an empty object,
// and arrays and scalars pass through as they are.
TEST(ApiTransport, TheBodyBecomesTheDataAsItIs) {
    struct Case {
        QByteArray body;
        Json expected;
    };
    const Case cases[] = {
        {"", Json::object()},
        {" \n ", Json::object()},
        {R"([{"id":"a"},2])", Json::parse(R"([{"id":"a"},2])")},
        {"42", Json(42)},
        {R"({"b":1,"a":2})", Json::parse(R"({"b":1,"a":2})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        ScriptedHttpServer server;
        server.answer(kPath, ScriptedAnswer::json(200, c.body));
        test::ApiTestEnvironment environment({server.baseUrl()});
        const ApiResult<Json> result = getJson();
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(*result.data, c.expected);
        // Comparing dump() output checks that b stays before a; an equality check alone would pass
        // even if the keys were sorted.
        EXPECT_EQ(result.data->dump(), c.expected.dump()) << "key order kept";
    }
}

// Answers are served in turn, the first two once each. The first has a chunk size that is not hex,
// a protocol error on the direct route, and the retry gets the whole answer. The second call gets
// 2 of 50 promised bytes on both routes, so there are four requests in all.
TEST(ApiTransport, ABodyCutShortIsRetriedAndNeverReadAsAnEmptyObject) {
    ScriptedHttpServer server;
    server.answer(kPath, ScriptedAnswer::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{\"a\":1}\r\n0\r\n\r\n"), 1);
    server.answer(kPath, ScriptedAnswer::json(200, R"({"whole":true})"), 1);
    server.answer(kPath, ScriptedAnswer::raw("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{}"));
    test::ApiTestEnvironment environment({server.baseUrl()});

    const ApiResult<Json> retried = getJson();
    ASSERT_TRUE(retried.ok) << retried.error.value_or(QString()).toStdString();
    EXPECT_EQ(*retried.data, Json::parse(R"({"whole":true})"));
    EXPECT_TRUE(
        logged(environment, u"HTTP retry candidate failed base="_s + server.baseUrl() + u" route=direct error=HTTP protocol error"_s));

    const ApiResult<Json> broken = getJson();
    ASSERT_FALSE(broken.ok);
    EXPECT_TRUE(broken.error->startsWith(u"Ошибка сети: HTTP protocol error"_s)) << broken.error->toStdString();
    EXPECT_EQ(server.count(kPath), 4);
}

// A 200 whose body is not JSON fails with Malformed JSON answer, is logged as an exception, and is
// not retried: one request.
TEST(ApiTransport, AnAnswerThatIsNotJsonFailsTheRequest) {
    ScriptedHttpServer server;
    server.answer(kPath, ScriptedAnswer::json(200, "<html>"));
    test::ApiTestEnvironment environment({server.baseUrl()});

    const ApiResult<Json> result = getJson();

    ASSERT_FALSE(result.ok);
    EXPECT_TRUE(result.error->startsWith(u"Ошибка сети: Malformed JSON answer"_s)) << result.error->toStdString();
    EXPECT_TRUE(logged(environment, u"API GET /api/v1/probe exception=Malformed JSON answer"_s));
    EXPECT_EQ(server.count(kPath), 1);
}

TEST(ApiTransport, HeadersCarryTheProductAndOnlyANonBlankToken) {
    ScriptedHttpServer server;
    server.answer("/", ScriptedAnswer::json(200, "{}"));
    test::ApiTestEnvironment environment({server.baseUrl()});

    // A token of three spaces counts as blank and sends no authorization header; a GET with no
    // payload sends no content-type.
    ASSERT_TRUE(getJson(bearer(u"   "_s)).ok);
    JsonRequestOptions post = bearer(u" tok"_s);
    post.payload = Json::parse(R"({"z":1,"a":"ж"})");
    ASSERT_TRUE(test::await(CorlixApi::Transport::_jsonRequest(u"PUT"_s, u"/api/v1/echo"_s, post)).ok);

    ASSERT_EQ(server.exchanges().size(), 2);
    const test::HttpExchange &get = server.exchanges()[0];
    EXPECT_EQ(get.method, "GET");
    EXPECT_FALSE(get.hasHeader("authorization"));
    EXPECT_FALSE(get.hasHeader("content-type"));
    EXPECT_EQ(get.header("user-agent"), "Vantrel/0.2.39-windows-clean-server-ui (windows; qt)");
    EXPECT_EQ(get.header("x-vantrel-platform"), "windows");
    EXPECT_EQ(get.header("x-vantrel-version"), "0.2.39-windows-clean-server-ui");
    EXPECT_EQ(get.header("x-vantrel-release-channel"), "stable");

    const test::HttpExchange &sent = server.exchanges()[1];
    EXPECT_EQ(sent.method, "POST");
    // Bearer, a space, then the token with its leading space gives two spaces.
    EXPECT_EQ(sent.header("authorization"), "Bearer  tok") << "sent as given, untrimmed";
    EXPECT_EQ(sent.header("content-type"), "application/json; charset=utf-8");
    // The payload keeps its key order, z before a, and its non-ASCII character goes out as raw
    // UTF-8, not as an escape.
    EXPECT_EQ(sent.body, QByteArray(R"({"z":1,"a":"ж"})"));
}

// Both bases are https on refused ports, and a development backend address is given. A relay is
// only used for a plain-HTTP primary, so no relay line appears and the last socket error is what
// gets reported.
TEST(ApiTransport, WhenEveryBaseIsDownTheLastSocketErrorIsReportedWithoutTheRelay) {
    const QString primary = u"https://127.0.0.1:%1"_s.arg(test::unusedLoopbackPort());
    const QString fallback = u"https://127.0.0.1:%1"_s.arg(test::unusedLoopbackPort());
    test::ApiTestEnvironment environment({primary, fallback}, u"127.0.0.1"_s);

    const ApiResult<Json> result = getJson();

    ASSERT_FALSE(result.ok);
    EXPECT_TRUE(result.error->startsWith(u"Ошибка сети: Connection refused"_s)) << result.error->toStdString();
    EXPECT_TRUE(logged(environment, u"HTTP retry candidate failed base="_s + primary));
    EXPECT_TRUE(logged(environment, u"HTTP retry candidate failed base="_s + fallback));
    EXPECT_FALSE(logged(environment, u"HTTP retry via WSL relay"_s));
    EXPECT_FALSE(logged(environment, u"HTTP preferred WSL relay"_s));
    EXPECT_FALSE(logged(environment, u"WSL relay spawned"_s));
}

// The server presents a self-signed certificate, so the handshake fails. A TLS failure is not
// retried on the system route: one connection and no retry-candidate line.
TEST(ApiTransport, ATlsFailureIsNotRetriedOnTheSystemRoute) {
    QTemporaryDir directory;
    ScriptedHttpServer server(0, test::TlsIdentity::selfSigned(directory.path()));
    test::ApiTestEnvironment environment({server.baseUrl()});

    const ApiResult<Json> result = getJson();

    ASSERT_FALSE(result.ok);
    EXPECT_TRUE(result.error->startsWith(u"Ошибка сети: TLS handshake failed"_s)) << result.error->toStdString();
    EXPECT_EQ(server.connections(), 1);
    EXPECT_FALSE(logged(environment, u"HTTP retry candidate failed"_s));
}

}  // namespace
}  // namespace vantrel
