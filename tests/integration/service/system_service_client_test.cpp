// The app's client of the local service: against the real Linux VantrelService, and against
// a scripted HTTP server on the same port for replies the real service never gives.

#include "app/backend/vantrel_service_status.h"
#include "app/backend/vantrel_system_service_client.h"
#include "tests/integration/service/service_fixture.h"
#include "tests/support/await.h"
#include "tests/support/scripted_local_service.h"
#include "tests/support/temp_drive.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <future>

namespace vantrel {

using namespace Qt::StringLiterals;

using internal::VantrelSystemServiceClient;
using internal::VantrelSystemServiceResponse;

// The client's private steps, for short time-outs and the integer rule.
struct VantrelSystemServiceClientProbe {
    // Calls the client's _request directly with separate time-outs for opening and for the reply,
    // then blocks until the result is ready.
    static VantrelSystemServiceResponse request(const QString &method, const QString &path, int openMs, int replyMs) {
        return test::await(
            VantrelSystemServiceClient::_request(method, path, std::chrono::milliseconds(openMs), std::chrono::milliseconds(replyMs)));
    }
    static std::optional<qint64> intFromJson(const std::optional<Json> &value) { return VantrelSystemServiceClient::_intFromJson(value); }
    static bool requiresLocalToken(const QString &path) { return VantrelSystemServiceClient::_requiresLocalToken(path); }
};

namespace test {
namespace {

using Probe = VantrelSystemServiceClientProbe;

// A 30-character token. The short-token test shows that 23 characters is treated as no token at
// all.
const QByteArray kToken = "client-token-0123456789-abcdef";
// This is the exact message the client returns, with status 0, whenever a request needs the token
// and none is usable.
const QString kTokenMissing =
    u"Локальный системный компонент Vantrel установлен без защитного токена. Переустанови последнюю версию Vantrel_Setup.exe "
    "один раз с правами администратора."_s;

// The task is taken by value, so a call on a temporary client can be passed in and run to
// completion.
VantrelSystemServiceResponse awaitCall(QCoro::Task<VantrelSystemServiceResponse> call) {
    return await(std::move(call));
}

// Compares all four fields. std::nullopt means that field must be absent from the response.
void expectResponse(const VantrelSystemServiceResponse &r, bool ok, int status, std::optional<qint64> exitCode,
                    std::optional<QString> message) {
    EXPECT_EQ(r.ok, ok);
    EXPECT_EQ(r.httpStatus, status);
    EXPECT_EQ(r.exitCode, exitCode);
    EXPECT_EQ(r.message, message);
}

// Members are destroyed in reverse order: client, then service, then script, then drive. This
// stops the service before its script and token file go away.
class ClientAgainstServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The token is written with a trailing newline, which must be stripped before use.
        drive.writeFile(kServiceTokenPath, kToken + "\n");
        // The service runs tasks through the test's script, so its exit code and delay are set by
        // each test.
        service = std::make_unique<ServiceUnderTest>(QStringList{u"--task-script"_s, script.path()});
        ASSERT_TRUE(service->started());
    }

    TempDrive drive;
    TestTaskScript script;
    std::unique_ptr<ServiceUnderTest> service;
    VantrelSystemServiceClient client;
};

TEST_F(ClientAgainstServiceTest, PingConnectAndDisconnect) {
    expectResponse(awaitCall(client.ping()), true, 200, std::nullopt, std::nullopt);
    // Exit code 0 gives 200 with exitCode 0. After setExitCode(5), the disconnect gives 500 with
    // exitCode 5. The script records both calls in order.
    expectResponse(awaitCall(client.connect()), true, 200, 0, u"connect task accepted"_s);
    script.setExitCode(5);
    expectResponse(awaitCall(client.disconnect()), false, 500, 5, u"disconnect task failed"_s);
    EXPECT_EQ(script.calls(), QStringList({"-Action Connect", "-Action Disconnect"}));
}

TEST_F(ClientAgainstServiceTest, AnotherVpnIsAConflictWithTheTaskReply) {
    // Exit code 2 becomes 409, with the task's exit code and message passed through.
    script.setExitCode(2);
    expectResponse(awaitCall(client.connect()), false, 409, 2, u"another VPN is active"_s);
}

TEST_F(ClientAgainstServiceTest, SlowTaskWithinTheReplyTimeOutSucceeds) {
    // The open time-out covers only connecting and sending; the wait for the reply has its own.
    script.setDelaySeconds(1);
    // The 300 ms open limit is shorter than the 1 s task, yet the call succeeds because the 5000
    // ms reply limit covers the task.
    expectResponse(Probe::request(u"POST"_s, u"/connect"_s, 300, 5000), true, 200, 0, u"connect task accepted"_s);
}

TEST_F(ClientAgainstServiceTest, ReplyHeldPastTheTimeOutFailsWithoutStatus) {
    script.setDelaySeconds(3);
    QElapsedTimer timer;
    timer.start();
    // The task takes 3 s and the reply limit is 500 ms. The call fails with status 0 long before
    // the 2 s open limit, and its message names the reply limit.
    const auto response = Probe::request(u"POST"_s, u"/connect"_s, 2000, 500);
    EXPECT_LT(timer.elapsed(), 2000);
    expectResponse(response, false, 0, std::nullopt, u"no reply from the local service within 500 ms"_s);
}

TEST_F(ClientAgainstServiceTest, PingFailsWithinItsTimeOutsWhileTheServiceIsBusy) {
    script.setDelaySeconds(5);
    auto busy = std::async(std::launch::async,
                           [] { return exchange("POST /connect HTTP/1.1\r\nX-Vantrel-Local-Token: " + kToken + "\r\n\r\n", 10000); });
    // Waits for the log line so that ping goes out only once the service is really busy with the
    // task.
    ASSERT_TRUE(waitForServiceLog(u"running task action Connect"_s, 5000));
    QElapsedTimer timer;
    timer.start();
    const auto response = awaitCall(client.ping());
    // Ping is not answered while the task runs. It fails between 1.9 and 3.5 s, set by its own
    // time-outs rather than the 5 s task, and the busy request still gets its 200 afterwards.
    EXPECT_LT(timer.elapsed(), 3500);
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.httpStatus, 0);
    EXPECT_TRUE(busy.get().startsWith("HTTP/1.1 200 OK"));
}

// A watcher tells a service that is busy with a task (the request is taken, the reply does
// not begin) from one that is not there at all, and reads the state once the task is done.
TEST_F(ClientAgainstServiceTest, StatusWhileATaskRunsIsBusyThenTheState) {
    // First a baseline with no task running, to compare against the state read after the task.
    const VantrelServiceStatus idle = await(vantrelQueryServiceStatus(std::chrono::milliseconds(2000)));
    EXPECT_TRUE(idle.reachable && idle.ok && !idle.busy);
    EXPECT_FALSE(idle.tunnelState.isEmpty());
    script.setDelaySeconds(3);
    auto busy = std::async(std::launch::async,
                           [] { return exchange("POST /connect HTTP/1.1\r\nX-Vantrel-Local-Token: " + kToken + "\r\n\r\n", 10000); });
    ASSERT_TRUE(waitForServiceLog(u"running task action Connect"_s, 5000));
    // A 300 ms look during the 3 s task finds the service reachable and busy, but not ok.
    const VantrelServiceStatus during = await(vantrelQueryServiceStatus(std::chrono::milliseconds(300)));
    EXPECT_TRUE(during.reachable);
    EXPECT_TRUE(during.busy);
    EXPECT_FALSE(during.ok);
    // A look that waits as long as a task may gets the state after it.
    const VantrelServiceStatus after = await(vantrelQueryServiceStatus(std::chrono::milliseconds(10000)));
    EXPECT_TRUE(after.ok && !after.busy);
    EXPECT_EQ(after.tunnelState, idle.tunnelState);
    EXPECT_TRUE(busy.get().startsWith("HTTP/1.1 200 OK"));
}

// The token file exists but nothing listens on the port. The status is unreachable and not busy,
// with a non-empty message.
TEST(ClientWithoutServiceTest, NoServiceIsUnreachableNotBusy) {
    TempDrive drive;
    drive.writeFile(kServiceTokenPath, kToken);
    const VantrelServiceStatus status = await(vantrelQueryServiceStatus(std::chrono::milliseconds(2000)));
    EXPECT_FALSE(status.reachable);
    EXPECT_FALSE(status.busy);
    EXPECT_FALSE(status.ok);
    EXPECT_FALSE(status.message.isEmpty());
}

TEST(ClientWithoutServiceTest, RefusedConnectionIsAFailureWithTheErrorText) {
    TempDrive drive;
    drive.writeFile(kServiceTokenPath, kToken);
    const auto response = awaitCall(VantrelSystemServiceClient().ping());
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.httpStatus, 0);
    EXPECT_EQ(response.exitCode, std::nullopt);
    ASSERT_TRUE(response.message.has_value());
    // The message carries the system's error text, which contains "refused" in some letter case.
    EXPECT_TRUE(response.message->contains(u"refused"_s, Qt::CaseInsensitive)) << response.message->toStdString();
}

using ScriptedServer = ScriptedLocalService;

// Matches header names case-insensitively on lines split at '\n'. Trimming removes the trailing
// '\r'. Returns the first match's value, or an empty array if no line matches.
QByteArray headerOf(const QByteArray &request, const QByteArray &lowerName) {
    for (const QByteArray &line : request.split('\n')) {
        const auto colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == lowerName) return line.mid(colon + 1).trimmed();
    }
    return {};
}

TEST(ClientRequestTest, TokenGoesOnEveryRequestAndPostCarriesAnEmptyObject) {
    TempDrive drive;
    // The token is written with a leading tab and a trailing CRLF. The header checks below show
    // that the client trims both.
    drive.writeFile(kServiceTokenPath, "\t" + kToken + "\r\n");
    ScriptedServer server(httpReply("200 OK", R"({"ok":true})"));
    ASSERT_TRUE(server.listening);
    VantrelSystemServiceClient client;
    expectResponse(awaitCall(client.ping()), true, 200, std::nullopt, std::nullopt);
    expectResponse(awaitCall(client.connect()), true, 200, std::nullopt, std::nullopt);
    ASSERT_EQ(server.requests.size(), 2);
    const QByteArray &ping = server.requests[0];
    const QByteArray &connect = server.requests[1];
    EXPECT_TRUE(ping.startsWith("GET /ping HTTP/1.1\r\n"));
    EXPECT_EQ(headerOf(ping, "x-vantrel-local-token"), kToken);
    EXPECT_EQ(headerOf(ping, "accept"), "application/json");
    EXPECT_TRUE(connect.startsWith("POST /connect HTTP/1.1\r\n"));
    EXPECT_EQ(headerOf(connect, "x-vantrel-local-token"), kToken);
    EXPECT_EQ(headerOf(connect, "content-type"), "application/json");
    // The POST body is "{}", placed right after the blank line that ends the headers.
    EXPECT_TRUE(connect.endsWith("\r\n\r\n{}"));
}

TEST(ClientRequestTest, ShortTokenCountsAsNoneAndProtectedRequestsAreNotSent) {
    TempDrive drive;
    // With 23 characters the token counts as missing. Ping, which needs no token, still goes out,
    // but without the header.
    drive.writeFile(kServiceTokenPath, QByteArray(23, 'k') + "\n");
    ScriptedServer server(httpReply("200 OK", R"({"ok":true})"));
    ASSERT_TRUE(server.listening);
    VantrelSystemServiceClient client;
    expectResponse(awaitCall(client.ping()), true, 200, std::nullopt, std::nullopt);
    ASSERT_EQ(server.connections, 1);
    EXPECT_EQ(headerOf(server.requests[0], "x-vantrel-local-token"), QByteArray());

    expectResponse(awaitCall(client.connect()), false, 0, std::nullopt, kTokenMissing);
    expectResponse(awaitCall(client.disconnect()), false, 0, std::nullopt, kTokenMissing);
    // "/Status" needs the token despite its letter case, so it also fails locally without
    // connecting.
    expectResponse(Probe::request(u"GET"_s, u"/Status"_s, 700, 2000), false, 0, std::nullopt, kTokenMissing);
    drive.writeFile(kServiceTokenPath, "\xff" + kToken);  // not UTF-8: no token either
    expectResponse(awaitCall(client.connect()), false, 0, std::nullopt, kTokenMissing);
    // Only the first ping reached the server. Every protected request failed before connecting.
    EXPECT_EQ(server.connections, 1);  // nothing more went out
}

// Each case gets its own scripted server. Success needs a 2xx status and an "ok" that is the JSON
// value true, so the text "true" fails. "exitCode" as the text "7" gives 7, and "message" 12
// becomes "12". A body that is not an object, a 302 that is not followed and a 401 all keep their
// status.
TEST(ClientReplyTest, RepliesAreReadAsTheyCome) {
    TempDrive drive;
    drive.writeFile(kServiceTokenPath, kToken);
    struct Case {
        const char *name;
        QByteArray reply;
        bool ok;
        int status;
        std::optional<qint64> exitCode;
        std::optional<QString> message;
    };
    const std::vector<Case> cases{
        {"409 with the task reply", httpReply("409 Conflict", R"({"ok":false,"exitCode":2,"message":"another VPN is active"})"), false, 409,
         2, u"another VPN is active"_s},
        {"500 with a body that is not JSON", httpReply("500 Internal Server Error", "Internal failure", "text/plain"), false, 500,
         std::nullopt, std::nullopt},
        {"200 whose ok is false", httpReply("200 OK", R"({"ok":false})"), false, 200, std::nullopt, std::nullopt},
        {"200 whose ok is the text true", httpReply("200 OK", R"({"ok":"true"})"), false, 200, std::nullopt, std::nullopt},
        {"exit code as text", httpReply("200 OK", R"({"ok":true,"exitCode":"7","message":12})"), true, 200, 7, u"12"_s},
        {"201 counts as success", httpReply("201 Created", R"({"ok":true,"message":"made"})"), true, 201, std::nullopt, u"made"_s},
        {"JSON that is not an object", httpReply("200 OK", "[1,2]"), false, 200, std::nullopt, std::nullopt},
        {"redirect is not followed", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/x\r\nContent-Length: 0\r\n\r\n", false, 302,
         std::nullopt, std::nullopt},
        {"401 without a challenge", httpReply("401 Unauthorized", R"({"ok":false,"message":"unauthorized local request"})"), false, 401,
         std::nullopt, u"unauthorized local request"_s},
        {"400", httpReply("400 Bad Request", R"({"ok":false,"message":"bad request"})"), false, 400, std::nullopt, u"bad request"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.reply);
        ASSERT_TRUE(server.listening);
        expectResponse(awaitCall(VantrelSystemServiceClient().connect()), c.ok, c.status, c.exitCode, c.message);
    }
}

// Malformed UTF-8 in the body, or a body shorter than its Content-Length, fails like a broken
// transport: status 0 rather than 200, and a non-empty message.
TEST(ClientReplyTest, BrokenBodiesFailWithoutStatus) {
    TempDrive drive;
    drive.writeFile(kServiceTokenPath, kToken);
    const std::vector<QByteArray> replies{
        httpReply("200 OK", "{\"ok\":true,\"message\":\"\xff\"}"),                           // malformed UTF-8
        "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"ok\":true}",  // cut short
    };
    for (const QByteArray &reply : replies) {
        SCOPED_TRACE(reply.toStdString());
        ScriptedServer server(reply);
        ASSERT_TRUE(server.listening);
        const auto response = awaitCall(VantrelSystemServiceClient().ping());
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.httpStatus, 0);
        EXPECT_EQ(response.exitCode, std::nullopt);
        EXPECT_TRUE(response.message.has_value() && !response.message->isEmpty());
    }
}

// Whatever answers on the service's port gets no more than a small reply's worth of memory.
TEST(ClientReplyTest, ALargeReplyIsRefusedAsSoonAsItIsAnnounced) {
    TempDrive drive;
    drive.writeFile(kServiceTokenPath, kToken);
    // The announced 3,000,000,000 bytes exceed the 65536-byte limit. The message states that
    // limit, and the 100,000 bytes that follow are not accepted.
    ScriptedServer server("HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\nConnection: close\r\n\r\n{\"ok\":true," +
                          QByteArray(100000, ' '));
    ASSERT_TRUE(server.listening);
    const auto response = awaitCall(VantrelSystemServiceClient().ping());
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.httpStatus, 0);
    EXPECT_EQ(response.message, u"reply of the local service larger than 65536 bytes"_s);
}

// Accepted: JSON integers, and decimal strings with spaces trimmed and an optional '+'. Rejected:
// "7.0", 7.0, 2.5, booleans, "abc", "", null, objects and arrays. INT64_MAX fits,
// 18446744073709551615 does not, and an absent value gives nullopt.
TEST(ClientRulesTest, IntegersFromJson) {
    const Json values = Json::parse(
        R"([7, -3, "12", " 42 ", "+5", "7.0", 7.0, 2.5, true, "abc", "", null, {"a":1}, [1], 9223372036854775807, 18446744073709551615])");
    const std::vector<std::optional<qint64>> expected{7,
                                                      -3,
                                                      12,
                                                      42,
                                                      5,
                                                      std::nullopt,
                                                      std::nullopt,
                                                      std::nullopt,
                                                      std::nullopt,
                                                      std::nullopt,
                                                      std::nullopt,
                                                      std::nullopt,
                                                      std::nullopt,
                                                      std::nullopt,
                                                      INT64_MAX,
                                                      std::nullopt};
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(values[i].dump());
        EXPECT_EQ(Probe::intFromJson(values[i]), expected[i]);
    }
    EXPECT_EQ(Probe::intFromJson(std::nullopt), std::nullopt);
}

TEST(ClientRulesTest, ProtectedPathsAreComparedInLowerCase) {
    // Only /connect, /disconnect and /status need the token, matched in any letter case. A
    // trailing slash, a query, /ping and the empty path do not.
    for (const char *path : {"/connect", "/DISCONNECT", "/Status"}) EXPECT_TRUE(Probe::requiresLocalToken(QString::fromLatin1(path)));
    for (const char *path : {"/ping", "/status/", "/connect?x", ""}) EXPECT_FALSE(Probe::requiresLocalToken(QString::fromLatin1(path)));
}

}  // namespace
}  // namespace test
}  // namespace vantrel
