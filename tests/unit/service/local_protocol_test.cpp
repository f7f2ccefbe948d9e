// The loopback protocol without sockets: request parsing, the token check, every reply
// byte and the order in which the service judges a request.

#include "service/protocol/local_protocol.h"

#include "tests/unit/service/fake_service_actions.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::service {
namespace {

TEST(LocalProtocolTest, RequestLineIsParsedAndNormalised) {
    struct Case {
        std::string request;
        std::optional<RequestLine> expected;
    };
    const std::vector<Case> cases{
        {"GET /ping HTTP/1.1", RequestLine{"get", "/ping"}},
        {"get /Ping?x=1 HTTP/1.0\r\n\r\n", RequestLine{"get", "/ping"}},
        {"POST /CONNECT HTTP/1.1\r\nHost: x\r\n\r\n", RequestLine{"post", "/connect"}},
        {"GET /ping/ HTTP/1.1\r\n", RequestLine{"get", "/ping/"}},
        {"GET /ping?x=1?y HTTP/1.1 extra words", RequestLine{"get", "/ping"}},
        {"GET  /ping HTTP/1.1", RequestLine{"get", ""}},  // empty target between two blanks
        // The line ends at the first CR LF only: a bare LF stays part of it.
        {"GET /ping\nHTTP/1.1 x", RequestLine{"get", "/ping\nhttp/1.1"}},
        {"GET /ping", std::nullopt},
        {"GET /ping\r\nHTTP/1.1", std::nullopt},
        {"GET ", std::nullopt},
        {"GET", std::nullopt},
        {"", std::nullopt},
        {"\r\nGET /ping HTTP/1.1", std::nullopt},
        {std::string("\x00\x01\xff\xfe", 4), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        const auto line = parseRequestLine(c.request);
        ASSERT_EQ(line.has_value(), c.expected.has_value());
        if (!line) continue;
        EXPECT_EQ(line->method, c.expected->method);
        EXPECT_EQ(line->path, c.expected->path);
    }
}

TEST(LocalProtocolTest, HeadIsCompleteAtTheEmptyLineOrTheSizeLimit) {
    struct Case {
        std::string received;
        bool complete;
    };
    const std::vector<Case> cases{
        {"GET /ping HTTP/1.1\r\n\r\n", true},
        {"POST /connect HTTP/1.1\r\nX-Vantrel-Local-Token: t\r\n\r\n{}", true},
        {"GET /status HTTP/1.1\r\nX-Vantrel-Local-Token: t\r\n", false},
        {"GET /ping HTTP/1.1", false},
        {"GET /ping HTTP/1.1\n\n", false},  // only CR LF ends a line
        {"GET /ping HTTP/1.1\r\n\r", false},
        {"", false},
        {"GET /ping HTTP/1.1\r\nX-Pad: " + std::string(4096 - 28, 'x'), false},
        {"GET /ping HTTP/1.1\r\nX-Pad: " + std::string(4096 - 27, 'x'), true},  // 4096 bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.received.substr(0, 40));
        EXPECT_EQ(requestHeadComplete(c.received), c.complete);
    }
}

TEST(LocalProtocolTest, TokenHeaderIsFoundByTrimmedNameWithoutCase) {
    const std::string name = kTokenHeaderName;
    struct Case {
        std::string request;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"GET /status HTTP/1.1\r\nX-Vantrel-Local-Token: abc\r\n\r\n", "abc"},
        {"GET /status HTTP/1.1\r\nX-VANTREL-LOCAL-TOKEN :   abc  \r\n\r\n", "abc"},
        {"GET /status HTTP/1.1\r\n\tx-vantrel-local-token\t:\tabc:def\r\n", "abc:def"},
        {"GET /status HTTP/1.1\r\nHost: a\r\nno colon here\r\nx-vantrel-local-token: abc", "abc"},
        {"GET /status HTTP/1.1\r\nx-vantrel-local-token: first\r\nx-vantrel-local-token: second\r\n\r\n", "first"},
        {"GET /status HTTP/1.1\r\nx-vantrel-local-token:\r\n\r\n", ""},
        // An empty line ends the headers; what follows is body.
        {"GET /status HTTP/1.1\r\nHost: a\r\n\r\nx-vantrel-local-token: abc\r\n", std::nullopt},
        {"GET /status HTTP/1.1\r\nx-vantrel-local-token-2: abc\r\n\r\n", std::nullopt},
        {"GET /status HTTP/1.1\r\nx-vantrel local-token: abc\r\n\r\n", std::nullopt},
        // Without a CR LF after the request line there are no headers at all.
        {"GET /status HTTP/1.1\nx-vantrel-local-token: abc\n\n", std::nullopt},
        {"GET /status HTTP/1.1", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(headerValue(c.request, name), c.expected);
    }
}

TEST(LocalProtocolTest, TokensMatchOnlyWhenEqualInLengthAndBytes) {
    struct Case {
        std::string presented;
        std::string expected;
        bool equal;
    };
    const std::vector<Case> cases{
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz", true},
        {"abcdefghijklmnopqrstuvwxyz!", "abcdefghijklmnopqrstuvwxyz", false},
        {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwxyz", false},
        {"abcdefghijklmXopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz", false},
        {"", "abcdefghijklmnopqrstuvwxyz", false},
        {std::string("abc\0", 4), "abc", false},  // a trailing zero byte is not "nothing"
        {"ABC", "abc", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.presented);
        EXPECT_EQ(tokensEqual(c.presented, c.expected), c.equal);
    }
}

TEST(LocalProtocolTest, TaskMessagesAreEscapedAsJsonStrings) {
    EXPECT_EQ(jsonEscape("plain text"), "plain text");
    EXPECT_EQ(jsonEscape("a\"b\\c"), "a\\\"b\\\\c");
    EXPECT_EQ(jsonEscape("\b\f\n\r\t"), "\\b\\f\\n\\r\\t");
    EXPECT_EQ(jsonEscape(std::string("\x01\x1f\x00", 3)), "\\u0001\\u001f\\u0000");
    EXPECT_EQ(jsonEscape("\x7f/é"), "\x7f/é");  // other bytes unchanged, UTF-8 included
}

TEST(LocalProtocolTest, ReplyHasTheFourHeadersAndTheBodyLengthInBytes) {
    EXPECT_EQ(replyBytes(Reply{409, "Conflict", "{\"message\":\"привет\"}"}),
              "HTTP/1.1 409 Conflict\r\n"
              "Content-Type: application/json; charset=utf-8\r\n"
              "Cache-Control: no-store\r\n"
              "Connection: close\r\n"
              "Content-Length: 26\r\n"
              "\r\n"
              "{\"message\":\"привет\"}");
}

TEST(LocalProtocolTest, TaskResultsMapToReplies) {
    struct Case {
        TaskAction action;
        int exitCode;
        int status;
        std::string reason;
        std::string body;
    };
    const std::vector<Case> cases{
        {TaskAction::Connect, 0, 200, "OK", R"({"ok":true,"exitCode":0,"message":"connect task accepted"})"},
        {TaskAction::Connect, 2, 409, "Conflict", R"({"ok":false,"exitCode":2,"message":"another VPN is active"})"},
        {TaskAction::Connect, 3, 500, "Internal Server Error", R"({"ok":false,"exitCode":3,"message":"connect task failed"})"},
        {TaskAction::Connect, 124, 500, "Internal Server Error", R"({"ok":false,"exitCode":124,"message":"connect task failed"})"},
        {TaskAction::Connect, -1073741819, 500, "Internal Server Error",
         R"({"ok":false,"exitCode":-1073741819,"message":"connect task failed"})"},
        {TaskAction::Disconnect, 0, 200, "OK", R"({"ok":true,"exitCode":0,"message":"disconnect task accepted"})"},
        {TaskAction::Disconnect, 2, 500, "Internal Server Error", R"({"ok":false,"exitCode":2,"message":"disconnect task failed"})"},
        {TaskAction::Disconnect, 1013, 500, "Internal Server Error", R"({"ok":false,"exitCode":1013,"message":"disconnect task failed"})"},
        {TaskAction::StartAutomatic, 0, 200, "OK", R"({"ok":true,"exitCode":0,"message":"start type task accepted"})"},
        {TaskAction::StartAutomatic, 1, 500, "Internal Server Error", R"({"ok":false,"exitCode":1,"message":"start type task failed"})"},
        {TaskAction::StartOnDemand, 0, 200, "OK", R"({"ok":true,"exitCode":0,"message":"start type task accepted"})"},
        {TaskAction::StartOnDemand, 2, 500, "Internal Server Error", R"({"ok":false,"exitCode":2,"message":"start type task failed"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(taskActionName(c.action)) + " " + std::to_string(c.exitCode));
        const Reply reply = taskReply(c.action, c.exitCode);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.reason, c.reason);
        EXPECT_EQ(reply.body, c.body);
    }
}

// An administrator asks, whom the rules of caller_requests.h let do anything.
Reply answeredForAdministrator(const std::string &request, FakeActions &actions) {
    TunnelHolder tunnel;
    RequestOrigin origin{[] { return Caller{"0", true}; }, tunnel};
    return answerRequest(request, actions, origin);
}

TEST(LocalProtocolTest, RequestsAreJudgedInOrder) {
    const std::string good = "0123456789abcdefghijklmn";
    struct Case {
        std::string request;
        int status;
        std::string body;
        bool readsToken;
        std::vector<std::pair<std::string, int>> tasks;
    };
    const std::vector<Case> cases{
        {"GET /ping", 400, R"({"ok":false,"message":"bad request"})", false, {}},
        {"GET /ping HTTP/1.1", 200, R"({"ok":true,"service":"VantrelService","authRequired":true})", false, {}},
        {withToken("GET /status HTTP/1.1", good),
         200,
         R"({"ok":true,"service":"VantrelService","tunnelService":"WireGuardTunnel$CorlixDev1","tunnelState":"stopped"})",
         true,
         {}},
        {"GET /connect HTTP/1.1\r\n\r\n", 405, R"({"ok":false,"message":"connect requires POST"})", false, {}},
        {"DELETE /Disconnect HTTP/1.1\r\n\r\n", 405, R"({"ok":false,"message":"disconnect requires POST"})", false, {}},
        {"GET /remove-file HTTP/1.1\r\n\r\n", 405, R"({"ok":false,"message":"remove-file requires POST"})", false, {}},
        {withToken("POST /connect HTTP/1.1", good),
         200,
         R"({"ok":true,"exitCode":0,"message":"connect task accepted"})",
         true,
         {{"Connect", 120000}}},
        {withToken("post /DISCONNECT?now HTTP/1.1", good),
         200,
         R"({"ok":true,"exitCode":0,"message":"disconnect task accepted"})",
         true,
         {{"Disconnect", 120000}}},
        {withToken("POST /status HTTP/1.1", good), 404, R"({"ok":false,"message":"not found"})", false, {}},
        {withToken("POST /ping HTTP/1.1", good), 404, R"({"ok":false,"message":"not found"})", false, {}},
        {withToken("HEAD /status HTTP/1.1", good), 404, R"({"ok":false,"message":"not found"})", false, {}},
        {withToken("POST /connect/ HTTP/1.1", good), 404, R"({"ok":false,"message":"not found"})", false, {}},
        {withToken("POST /connect HTTP/1.1", good + "x"), 401, R"({"ok":false,"message":"unauthorized local request"})", true, {}},
        {"POST /connect HTTP/1.1\r\n\r\n", 401, R"({"ok":false,"message":"unauthorized local request"})", true, {}},
        {withToken("POST /start-type/automatic HTTP/1.1", good),
         200,
         R"({"ok":true,"exitCode":0,"message":"start type task accepted"})",
         true,
         {{"StartAutomatic", 120000}}},
        {withToken("POST /Start-Type/Demand?x HTTP/1.1", good),
         200,
         R"({"ok":true,"exitCode":0,"message":"start type task accepted"})",
         true,
         {{"StartOnDemand", 120000}}},
        {"GET /start-type/automatic HTTP/1.1\r\n\r\n", 405, R"({"ok":false,"message":"start type requires POST"})", false, {}},
        {withToken("POST /start-type HTTP/1.1", good), 404, R"({"ok":false,"message":"not found"})", false, {}},
        {"POST /start-type/demand HTTP/1.1\r\n\r\n", 401, R"({"ok":false,"message":"unauthorized local request"})", true, {}},
        {"GET /health HTTP/1.1\r\n\r\n", 401, R"({"ok":false,"message":"unauthorized local request"})", true, {}},
        {withToken("POST /health HTTP/1.1", good), 404, R"({"ok":false,"message":"not found"})", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        FakeActions actions;
        const Reply reply = answeredForAdministrator(c.request, actions);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(actions.tokenReads > 0, c.readsToken);
        EXPECT_EQ(actions.tasks, c.tasks);
    }
}

TEST(LocalProtocolTest, TokenFailuresAreLoggedWithoutAnyToken) {
    const std::string stored = "stored-token-0123456789ab";
    const std::string presented = "presented-token-0123456789";
    FakeActions actions;
    actions.token = stored;
    const Reply mismatch = answeredForAdministrator(withToken("GET /status HTTP/1.1", presented), actions);
    EXPECT_EQ(mismatch.status, 401);
    EXPECT_EQ(mismatch.reason, "Unauthorized");

    for (const auto &missing : {std::optional<std::string>(), std::optional<std::string>(std::string())}) {
        actions.token = missing;
        const Reply refused = answeredForAdministrator(withToken("POST /connect HTTP/1.1", presented), actions);
        EXPECT_EQ(refused.status, 503);
        EXPECT_EQ(refused.reason, "Service Unavailable");
        EXPECT_EQ(refused.body, R"({"ok":false,"message":"local service token missing; reinstall Vantrel"})");
    }
    EXPECT_TRUE(actions.tasks.empty());
    ASSERT_EQ(actions.logLines.size(), 3u);
    EXPECT_EQ(actions.logLines[0], "protected request denied: local service token mismatch");
    EXPECT_EQ(actions.logLines[1], "protected request denied: local service token missing");
    for (const std::string &line : actions.logLines) {
        EXPECT_EQ(line.find(stored), std::string::npos);
        EXPECT_EQ(line.find(presented), std::string::npos);
    }
}

// GET /health: the watch's report as it stands, a tunnel service that runs without readable
// counters named "unknown", every key in its place, whoever asks with the token.
TEST(LocalProtocolTest, HealthRepliesWithTheWatchsReport) {
    const std::string request = withToken("GET /health HTTP/1.1", "0123456789abcdefghijklmn");
    struct Case {
        const char *name;
        TunnelHealthReport report;
        std::string state;
        std::string body;
    };
    const std::vector<Case> cases{
        {"no tunnel",
         {},
         "missing",
         R"({"ok":true,"verdict":"no_tunnel","handshakeAgeSeconds":null,"rxStalledSeconds":0,"rxBytes":0,"txBytes":0,"networkChanges":0})"},
        {"counters unreadable while the service runs",
         {TunnelVerdict::NoTunnel, std::nullopt, 0, 0, 0, 2},
         "running",
         R"({"ok":true,"verdict":"unknown","handshakeAgeSeconds":null,"rxStalledSeconds":0,"rxBytes":0,"txBytes":0,"networkChanges":2})"},
        {"healthy",
         {TunnelVerdict::Healthy, 12, 0, 1234, 5678, 1},
         "running",
         R"({"ok":true,"verdict":"healthy","handshakeAgeSeconds":12,"rxStalledSeconds":0,"rxBytes":1234,"txBytes":5678,"networkChanges":1})"},
        {"suspect",
         {TunnelVerdict::Suspect, 40, 6, 1234, 9000, 0},
         "running",
         R"({"ok":true,"verdict":"suspect","handshakeAgeSeconds":40,"rxStalledSeconds":6,"rxBytes":1234,"txBytes":9000,"networkChanges":0})"},
        {"dead, counters past 32 bits",
         {TunnelVerdict::Dead, 200, 21, 5000000000ULL, 6000000000ULL, 0},
         "running",
         R"({"ok":true,"verdict":"dead","handshakeAgeSeconds":200,"rxStalledSeconds":21,"rxBytes":5000000000,"txBytes":6000000000,"networkChanges":0})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeActions actions;
        actions.health = c.report;
        actions.state = c.state;
        // Read-only, like /status: the token suffices, the caller is never looked up.
        int callerLookups = 0;
        TunnelHolder tunnel;
        RequestOrigin origin{[&callerLookups]() -> std::optional<Caller> {
                                 ++callerLookups;
                                 return std::nullopt;
                             },
                             tunnel};
        const Reply reply = answerRequest(request, actions, origin);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(callerLookups, 0);
    }
}

}  // namespace
}  // namespace vantrel::service
