// The sign-in posts: the session built from the answer, the messages of a refusal, the
// authentication log, and the base that accepted a code challenge.

#include "app/api/api_transport.h"
#include "app/state/session_store.h"
#include "tests/integration/api/api_test_environment.h"
#include "tests/support/await.h"
#include "tests/support/scripted_http_server.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using test::ScriptedAnswer;
using test::ScriptedHttpServer;

// One CorlixApi serves every test; each test's ApiTestEnvironment supplies the bases it talks to.
const CorlixApi api;

// Some lines come from work the request leaves running in the background (the TCP check).
bool waitForLogLine(const test::ApiTestEnvironment &environment, const QString &start) {
    // Polls the authentication log for up to 30 s, letting events run, and is true as soon as any
    // line starts with `start`.
    return QTest::qWaitFor(
        [&] {
            const QStringList messages = environment.authLogMessages();
            return std::any_of(messages.begin(), messages.end(), [&](const QString &message) { return message.startsWith(start); });
        },
        30000);
}

TEST(SessionPost, ASuccessfulSignInBuildsTheSessionFromTheAnswer) {
    ScriptedHttpServer server;
    server.answer("/api/v1/auth/login", ScriptedAnswer::json(200, R"({"accessToken":"tok-1","emailVerified":true})"));
    test::ApiTestEnvironment environment({server.baseUrl()});

    // The password goes out untouched, surrounding spaces included, as the sent body below shows.
    const ApiResult<Session> result = test::await(api.login(u"ann@example.com"_s, u" secret "_s));

    ASSERT_TRUE(result.ok) << result.error->toStdString();
    EXPECT_EQ(result.data->accessToken, u"tok-1"_s);
    // The answer carries only a token, so the email is the one typed and the base is the one that
    // answered.
    EXPECT_EQ(result.data->email, u"ann@example.com"_s) << "the typed address when the answer has none";
    EXPECT_EQ(result.data->apiBaseUrl, server.baseUrl());
    EXPECT_FALSE(result.data->emailVerified) << "other answer keys are not read";
    // The transport remembers which base issued tok-1, so later requests carrying that token go
    // back there.
    EXPECT_EQ(CorlixApi::Transport::_preferredApiBaseUrlForBearer(u"tok-1"_s), server.baseUrl());

    const test::HttpExchange &sent = server.exchanges().first();
    EXPECT_EQ(sent.body, QByteArray(R"({"email":"ann@example.com","password":" secret "})"));
    EXPECT_EQ(sent.header("content-type"), "application/json; charset=utf-8");
    EXPECT_FALSE(sent.hasHeader("x-vantrel-version"));
    EXPECT_TRUE(waitForLogLine(environment, u"POST /api/v1/auth/login email=ann@example.com"_s));
    EXPECT_TRUE(waitForLogLine(environment, u"HTTP /api/v1/auth/login status=200 route=direct base="_s + server.baseUrl()));
    EXPECT_TRUE(waitForLogLine(environment, u"tcp=ok remote=127.0.0.1:%1"_s.arg(server.port())));
}

TEST(SessionPost, RefusalsAndOddAnswersBecomeMessages) {
    struct Case {
        const char *name;
        bool registerAccount;
        ScriptedAnswer answer;
        QString message;
    };
    // An empty accessToken counts as none. A 401 on login and a 409 on registration get their own
    // texts. An unmapped status gives the code and the raw body, and a JSON array at 200 is
    // refused as not an object.
    const Case cases[] = {
        {"no token", false, ScriptedAnswer::json(200, R"({"accessToken":""})"), u"Сервер не вернул accessToken."_s},
        {"wrong password", false, ScriptedAnswer::json(401, R"({"detail":"bad"})"),
         u"Неверный email или пароль. Проверь данные и попробуй снова."_s},
        {"already registered", true, ScriptedAnswer::json(409, "{}"),
         u"Пользователь с таким email уже зарегистрирован. Войди по паролю или используй код."_s},
        {"unexplained refusal", false, ScriptedAnswer::json(418, "teapot"), u"Ошибка сервера (418): teapot"_s},
        {"not an object", false, ScriptedAnswer::json(200, "[]"), u"Malformed session answer: not a JSON object"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server;
        // "/" stands for whichever path login or registration posts to.
        server.answer("/", c.answer);
        test::ApiTestEnvironment environment({server.baseUrl()});
        const ApiResult<Session> result =
            test::await(c.registerAccount ? api.registerAccount(u"a@b.c"_s, u"123456"_s) : api.login(u"a@b.c"_s, u"123456"_s));
        ASSERT_FALSE(result.ok);
        EXPECT_EQ(*result.error, c.message);
    }
}

TEST(SessionPost, ANetworkFailureReadsAsNoConnection) {
    // An unused port, so the post and the background TCP check are both refused, and both appear
    // in the log.
    test::ApiTestEnvironment environment({u"http://127.0.0.1:%1"_s.arg(test::unusedLoopbackPort())});
    const ApiResult<Session> result = test::await(api.login(u"a@b.c"_s, u"123456"_s));
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(*result.error, u"Не получается связаться с сервером Vantrel. Проверь интернет и попробуй ещё раз."_s);
    EXPECT_TRUE(waitForLogLine(environment, u"HTTP /api/v1/auth/login exception=Connection refused"_s));
    EXPECT_TRUE(waitForLogLine(environment, u"tcp=fail error=Connection refused"_s));
}

// Three bases; the challenge is accepted only by the last one.
class ChallengeBase : public ::testing::Test {
protected:
    // The first two bases refuse the challenge start with 404, and only the last one accepts it.
    ChallengeBase() {
        for (ScriptedHttpServer *other : {&primary, &second})
            other->answer("/api/v1/auth/challenge/start", ScriptedAnswer::json(404, "{}"));
        accepting.answer("/api/v1/auth/challenge/start", ScriptedAnswer::json(200, R"({"deliveryStatus":"sent"})"), 1);
    }
    VerifyAuthChallengeRequest verification() const {
        VerifyAuthChallengeRequest request;
        request.code = u"1234"_s;
        request.deviceName = u"PC"_s;
        request.deviceUid = u"dev_1"_s;
        request.email = u"a@b.c"_s;
        return request;
    }

    ScriptedHttpServer primary;
    ScriptedHttpServer second;
    ScriptedHttpServer accepting;
    // Members initialise in declaration order, so the three servers exist and have URLs before the
    // environment lists them as primary, second and accepting.
    test::ApiTestEnvironment environment{{primary.baseUrl(), second.baseUrl(), accepting.baseUrl()}};
};

TEST_F(ChallengeBase, TheVerificationGoesToTheBaseThatAcceptedTheChallengeAndOnlyThere) {
    ASSERT_TRUE(test::await(api.startAuthChallenge(u"a@b.c"_s)).ok);
    EXPECT_EQ(CorlixApi::Transport::_challengeApiBaseUrl(), accepting.baseUrl());
    accepting.answer("/api/v1/auth/challenge/verify", ScriptedAnswer::json(401, R"({"detail":"invalid_code"})"));

    const ApiResult<Session> refused = test::await(api.verifyAuthChallenge(verification()));

    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(*refused.error, u"Код не подошёл или уже истёк. Запроси новый код и попробуй снова."_s);
    // The verification went only to the base that accepted the challenge; the other two never saw
    // it.
    EXPECT_EQ(primary.count("/api/v1/auth/challenge/verify") + second.count("/api/v1/auth/challenge/verify"), 0);
    EXPECT_EQ(accepting.count("/healthz"), 1) << "only the challenge start ran the race";
    // The verification body, in this field order, also carries the platform and the app version.
    EXPECT_EQ(
        accepting.exchanges().last().body,
        QByteArray(
            R"({"method":"email_code","code":"1234","email":"a@b.c","deviceUid":"dev_1","deviceName":"PC","platform":"windows","appVersion":"0.2.39-windows-clean-server-ui"})"));
}

TEST_F(ChallengeBase, ASuccessfulVerificationForgetsTheChallengeBase) {
    ASSERT_TRUE(test::await(api.startAuthChallenge(u"a@b.c"_s)).ok);
    accepting.answer("/api/v1/auth/challenge/verify", ScriptedAnswer::json(200, R"({"accessToken":"t","email":"A@B.C"})"));

    const ApiResult<Session> result = test::await(api.verifyAuthChallenge(verification()));

    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.data->email, u"A@B.C"_s);
    EXPECT_EQ(result.data->apiBaseUrl, accepting.baseUrl());
    // A successful verification clears the remembered challenge base.
    EXPECT_EQ(CorlixApi::Transport::_challengeApiBaseUrl(), std::nullopt);
}

}  // namespace
}  // namespace vantrel
