// The client of one attempt against real loopback servers: what each failure is called,
// whether it is worth another route or base, and which route a proxy applies to.

#include "app/api/api_http_client.h"
#include "app/api/api_errors.h"
#include "app/api/api_transport.h"
#include "app/api/auth_messages.h"
#include "tests/integration/api/api_test_environment.h"
#include "tests/support/await.h"
#include "tests/support/scripted_http_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <variant>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using namespace std::chrono_literals;
using test::ScriptedAnswer;
using test::ScriptedHttpServer;

// Flattens one thrown ApiNetworkError so a case can compare its kind, its message text and whether
// the transport would take it as worth another route or base.
struct Failure {
    ApiNetworkError::Kind kind;
    QString text;
    bool retriable;
};

// Runs exactly one attempt through a fresh ApiHttpClient built with 2000 ms and waits for it. An
// ApiNetworkError becomes a Failure whose retriable flag comes from the transport's own
// classifier, fed the same error as an exception_ptr, so these tests check the rule the retry loop
// itself uses. Any other exception escapes and fails the test.
std::variant<ApiHttpResponse, Failure> sendOnce(ApiRoute route, ApiHttpRequest request) {
    ApiHttpClient client(route, 2000ms);
    try {
        return test::await(client.send(std::move(request)));
    } catch (const ApiNetworkError &error) {
        return Failure{error.kind(), QString::fromStdString(error.what()),
                       CorlixApi::Transport::_isRetriableNetworkError(std::make_exception_ptr(error))};
    }
}

// A request that leaves the method at its default, with 400 ms for the head and 400 ms for the
// body, so the hang and stall cases end within a second.
ApiHttpRequest get(const QString &url) {
    ApiHttpRequest request;
    request.url = QUrl(url);
    request.headTimeout = 400ms;
    request.bodyTimeout = 400ms;
    return request;
}

// One scripted misbehaviour, with the error kind, the phrase expected in the message and the
// classification it must get.
struct FailureCase {
    const char *name;
    ScriptedAnswer answer;
    ApiNetworkError::Kind kind;
    const char *phrase;
    bool retriable;
};

TEST(ApiHttpClient, FailuresAreNamedAndClassified) {
    // The environment at port 1 is only scaffolding: each request below carries a full URL to its
    // own server.
    test::ApiTestEnvironment environment({u"http://127.0.0.1:1"_s});
    // Only the body that is not UTF-8 is expected to be not retriable; every connection or timeout
    // failure may do better elsewhere.
    const FailureCase cases[] = {
        {"reset", ScriptedAnswer::reset(), ApiNetworkError::Kind::Socket, "connection reset", true},
        {"closed without answer", ScriptedAnswer::close(), ApiNetworkError::Kind::Socket, "connection reset", true},
        {"no head in time", ScriptedAnswer::hang(), ApiNetworkError::Kind::Timeout, "timed out", true},
        {"body stalls", ScriptedAnswer::stall(200, "{\"a\":"), ApiNetworkError::Kind::Timeout, "timed out", true},
        {"body not UTF-8", ScriptedAnswer::json(200, "{\"a\":\"\xff\xfe\"}"), ApiNetworkError::Kind::Malformed, "utf-8", false},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, so exchanges and connections never carry over between cases.
        ScriptedHttpServer server;
        server.answer("/", c.answer);
        const auto outcome = sendOnce(ApiRoute::Direct, get(server.baseUrl() + u"/healthz"_s));
        ASSERT_TRUE(std::holds_alternative<Failure>(outcome));
        const Failure &failure = std::get<Failure>(outcome);
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_TRUE(failure.text.contains(QString::fromLatin1(c.phrase), Qt::CaseInsensitive)) << failure.text.toStdString();
        // Every message ends with ", uri = " and the requested URL, so a log line shows which
        // address failed.
        EXPECT_TRUE(failure.text.endsWith(u", uri = "_s + server.baseUrl() + u"/healthz"_s)) << failure.text.toStdString();
        EXPECT_EQ(failure.retriable, c.retriable);
    }
}

// A 200 whose body does not arrive as announced is no answer: never a shorter (or empty)
// body, always a protocol error that another route or base may do better on.
TEST(ApiHttpClient, ABodyThatBreaksItsFramingIsAProtocolError) {
    test::ApiTestEnvironment environment({u"http://127.0.0.1:1"_s});
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Each answer breaks its framing in its own way. "64" is hexadecimal, so that chunk announces
    // 100 bytes but delivers 7. "3" announces 3 bytes but is followed by 7 before the CRLF. The
    // last two cases stop before the terminating zero chunk, or stop after it but without its
    // final CRLF. Content-Length 7 and 8 disagree, so neither can be chosen.
    const std::pair<const char *, QByteArray> cases[] = {
        {"shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":1}"},
        {"no body of its length", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n"},
        {"chunk size not hexadecimal", chunked + "zz\r\n{\"a\":1}\r\n0\r\n\r\n"},
        {"chunk longer than its size", chunked + "3\r\n{\"a\":1}\r\n0\r\n\r\n"},
        {"chunk shorter than its size", chunked + "64\r\n{\"a\":1}"},
        {"no last chunk", chunked + "7\r\n{\"a\":1}\r\n"},
        {"no end after the last chunk", chunked + "7\r\n{\"a\":1}\r\n0\r\n"},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 8\r\n\r\n{\"a\":1}"},
    };
    for (const auto &[name, response] : cases) {
        SCOPED_TRACE(name);
        ScriptedHttpServer server;
        server.answer("/", ScriptedAnswer::raw(response));
        const auto outcome = sendOnce(ApiRoute::Direct, get(server.baseUrl() + u"/api/v1/x"_s));
        // If an answer comes back instead of a failure, its body is printed to show what would
        // have been accepted.
        ASSERT_TRUE(std::holds_alternative<Failure>(outcome)) << std::get<ApiHttpResponse>(outcome).body.toStdString();
        const Failure &failure = std::get<Failure>(outcome);
        EXPECT_EQ(failure.kind, ApiNetworkError::Kind::Protocol) << failure.text.toStdString();
        EXPECT_TRUE(failure.text.startsWith(u"HTTP protocol error"_s)) << failure.text.toStdString();
        EXPECT_TRUE(failure.retriable);
    }
}

TEST(ApiHttpClient, WellFramedBodiesArriveWhole) {
    test::ApiTestEnvironment environment({u"http://127.0.0.1:1"_s});
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A chunk extension (";ext=1") and a trailer are skipped, and "{\"a" (3 bytes) plus "\":1}" (4
    // bytes) join into the 7-byte body. Two equal Content-Length headers are accepted. With
    // neither length nor chunking, the body runs to the close. A 100 Continue is passed over to
    // reach the 201, and both the empty chunked body and the 204 yield an empty body.
    const std::pair<QByteArray, QString> cases[] = {
        {chunked + "3;ext=1\r\n{\"a\r\n4\r\n\":1}\r\n0\r\nTrailer: x\r\n\r\n", u"{\"a\":1}"_s},
        {chunked + "0\r\n\r\n", QString()},
        {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 7\r\n\r\n{\"a\":1}", u"{\"a\":1}"_s},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"a\":1}", u"{\"a\":1}"_s},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}", u"{}"_s},
        {"HTTP/1.1 204 No Content\r\n\r\n", QString()},
    };
    for (const auto &[response, body] : cases) {
        SCOPED_TRACE(response.toStdString());
        ScriptedHttpServer server;
        server.answer("/", ScriptedAnswer::raw(response));
        const auto outcome = sendOnce(ApiRoute::Direct, get(server.baseUrl() + u"/api/v1/x"_s));
        ASSERT_TRUE(std::holds_alternative<ApiHttpResponse>(outcome)) << std::get<Failure>(outcome).text.toStdString();
        EXPECT_EQ(std::get<ApiHttpResponse>(outcome).body, body);
    }
}

// The 302's Location keeps its query (/b?x=1). A POST gets the 302 back as its answer, not as a
// move. The 307 points back at /loop itself.
TEST(ApiHttpClient, GetFollowsRedirectsPostTakesThemAsAnswers) {
    test::ApiTestEnvironment environment({u"http://127.0.0.1:1"_s});
    ScriptedHttpServer server;
    server.answer("/a", ScriptedAnswer::raw("HTTP/1.1 302 Found\r\nLocation: /b?x=1\r\nContent-Length: 0\r\n\r\n"))
        .answer("/b", ScriptedAnswer::json(200, R"({"at":"b"})"))
        .answer("/loop", ScriptedAnswer::raw("HTTP/1.1 307 Temporary Redirect\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n"));

    const auto followed = sendOnce(ApiRoute::Direct, get(server.baseUrl() + u"/a"_s));
    ASSERT_TRUE(std::holds_alternative<ApiHttpResponse>(followed));
    EXPECT_EQ(std::get<ApiHttpResponse>(followed).body, u"{\"at\":\"b\"}"_s);
    EXPECT_EQ(server.exchanges().last().target, "/b?x=1");

    ApiHttpRequest post = get(server.baseUrl() + u"/a"_s);
    post.method = "POST";
    const auto answered = sendOnce(ApiRoute::Direct, post);
    ASSERT_TRUE(std::holds_alternative<ApiHttpResponse>(answered));
    EXPECT_EQ(std::get<ApiHttpResponse>(answered).statusCode, 302);

    const auto looped = sendOnce(ApiRoute::Direct, get(server.baseUrl() + u"/loop"_s));
    ASSERT_TRUE(std::holds_alternative<Failure>(looped));
    EXPECT_TRUE(std::get<Failure>(looped).text.startsWith(u"Redirect failed: too many redirects"_s));
    // Six hits on /loop are the first request plus five followed redirects; the sixth answer ends
    // the attempt with "too many redirects".
    EXPECT_EQ(server.count("/loop"), 6) << "the request and five redirects";
}

// A CR LF inside a header value would add a header of its own. The request is refused before any
// connection is made, and as not retriable, since every route would refuse it the same way.
TEST(ApiHttpClient, AHeaderWithALineBreakIsNeverSent) {
    test::ApiTestEnvironment environment({u"http://127.0.0.1:1"_s});
    ScriptedHttpServer server;
    server.answer("/", ScriptedAnswer::json(200, "{}"));
    ApiHttpRequest request = get(server.baseUrl() + u"/x"_s);
    request.headers.append(HttpHeader("Authorization", "Bearer t\r\nX-Injected: 1"));
    const auto outcome = sendOnce(ApiRoute::Direct, request);
    ASSERT_TRUE(std::holds_alternative<Failure>(outcome));
    EXPECT_FALSE(std::get<Failure>(outcome).retriable);
    EXPECT_EQ(server.connections(), 0);
}

// A refused port and a name under .invalid, which never resolves, both come out as retriable
// socket failures. Prefixed with "Ошибка сети: ", they map to the sign-in screen's no-connection
// message.
TEST(ApiHttpClient, UnreachableHostsUseTheWordsTheSignInScreenLooksFor) {
    test::ApiTestEnvironment environment({u"http://127.0.0.1:1"_s});
    const std::pair<QString, const char *> cases[] = {
        {u"http://127.0.0.1:%1/x"_s.arg(test::unusedLoopbackPort()), "connection refused"},
        {u"http://vantrel-test.invalid/x"_s, "failed host lookup"},
    };
    for (const auto &[url, phrase] : cases) {
        SCOPED_TRACE(phrase);
        const auto outcome = sendOnce(ApiRoute::Direct, get(url));
        ASSERT_TRUE(std::holds_alternative<Failure>(outcome));
        const Failure &failure = std::get<Failure>(outcome);
        EXPECT_EQ(failure.kind, ApiNetworkError::Kind::Socket);
        EXPECT_TRUE(failure.retriable);
        EXPECT_TRUE(failure.text.contains(QString::fromLatin1(phrase), Qt::CaseInsensitive)) << failure.text.toStdString();
        EXPECT_EQ(authUserMessage(u"Ошибка сети: "_s + failure.text, u"fallback"_s),
                  u"Не получается связаться с сервером Vantrel. Проверь интернет и попробуй ещё раз."_s);
    }
}

// The handshake fails on the unknown authority before a request is written, so the server records
// no exchange, and the failure is not retriable.
TEST(ApiHttpClient, SelfSignedCertificateIsATlsFailureNotWorthARetry) {
    test::ApiTestEnvironment environment({u"http://127.0.0.1:1"_s});
    QTemporaryDir directory;
    ScriptedHttpServer server(0, test::TlsIdentity::selfSigned(directory.path()));
    server.answer("/", ScriptedAnswer::json(200, "{}"));
    const auto outcome = sendOnce(ApiRoute::Direct, get(server.baseUrl() + u"/healthz"_s));
    ASSERT_TRUE(std::holds_alternative<Failure>(outcome));
    EXPECT_EQ(std::get<Failure>(outcome).kind, ApiNetworkError::Kind::Tls);
    EXPECT_FALSE(std::get<Failure>(outcome).retriable);
    EXPECT_EQ(server.exchanges().size(), 0);
}

// A 503 with a plain-text body still comes back as a response, not as a failure.
TEST(ApiHttpClient, AnyStatusIsAnAnswer) {
    test::ApiTestEnvironment environment({u"http://127.0.0.1:1"_s});
    ScriptedHttpServer server;
    server.answer("/", ScriptedAnswer::json(503, "busy"));
    const auto outcome = sendOnce(ApiRoute::Direct, get(server.baseUrl() + u"/x"_s));
    ASSERT_TRUE(std::holds_alternative<ApiHttpResponse>(outcome));
    EXPECT_EQ(std::get<ApiHttpResponse>(outcome).statusCode, 503);
    EXPECT_EQ(std::get<ApiHttpResponse>(outcome).body, u"busy"_s);
}

// http_proxy is set for the whole test. The direct route ignores it and hits the unused port. The
// system route sends through the proxy with the absolute URL as its request target.
TEST(ApiHttpClient, OnlyTheSystemRouteTakesTheProxyFromTheEnvironment) {
    test::ApiTestEnvironment environment({u"http://127.0.0.1:1"_s});
    ScriptedHttpServer proxy;
    proxy.answer("/", ScriptedAnswer::json(200, "{\"via\":\"proxy\"}"));
    test::ScopedEnv useProxy("http_proxy", proxy.baseUrl());
    const QString target = u"http://127.0.0.1:%1/api/v1/x"_s.arg(test::unusedLoopbackPort());

    const auto direct = sendOnce(ApiRoute::Direct, get(target));
    ASSERT_TRUE(std::holds_alternative<Failure>(direct));
    EXPECT_TRUE(std::get<Failure>(direct).text.contains(u"connection refused"_s, Qt::CaseInsensitive));

    const auto system = sendOnce(ApiRoute::System, get(target));
    ASSERT_TRUE(std::holds_alternative<ApiHttpResponse>(system));
    ASSERT_EQ(proxy.exchanges().size(), 1);
    EXPECT_EQ(proxy.exchanges().first().target, target.toUtf8());
}

}  // namespace
}  // namespace vantrel
