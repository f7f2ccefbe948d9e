// The development relay: the real relay program started through the wsl.exe stand-in, one
// start shared by concurrent callers, the two places a request goes through a relay, and a
// relay that takes none of the test's descriptors and ends with the test's scope.

#include "app/api/api_http_client.h"
#include "app/api/api_transport.h"
#include "tests/integration/api/api_test_environment.h"
#include "tests/support/await.h"
#include "tests/support/scripted_http_server.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <csignal>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using test::ScriptedAnswer;
using test::ScriptedHttpServer;

// Every auth-log message that begins with start, so a test can count them, for example exactly one
// spawn line.
QStringList matching(const test::ApiTestEnvironment &environment, const QString &start) {
    QStringList lines;
    for (const QString &message : environment.authLogMessages()) {
        if (message.startsWith(start)) lines << message;
    }
    return lines;
}

// Both calls are started before either is awaited, so the second asks while the first start is
// still running; both must end with the same URL.
QCoro::Task<std::pair<std::optional<QUrl>, std::optional<QUrl>>> twoCallers() {
    auto first = CorlixApi::Transport::_ensureWslRelayUri();
    auto second = CorlixApi::Transport::_ensureWslRelayUri();
    const std::optional<QUrl> a = co_await first;
    const std::optional<QUrl> b = co_await second;
    co_return std::make_pair(a, b);
}

// Checks the port up to 100 times with 100 ms pauses, about ten seconds in all, because the relay
// may still be starting when _ensureWslRelayUri returns.
bool waitUntilListening(quint16 port) {
    for (int i = 0; i < 100; ++i) {
        if (test::await(CorlixApi::Transport::_canReachLocalRelay(port))) return true;
        test::await(QCoro::sleepFor(std::chrono::milliseconds(100)));
    }
    return false;
}

// The relay script is written under TMP and must match _wslRelayScript exactly. Once the relay
// listens, a further call reuses it without a second spawn, and a request to the relay port
// reaches the backend.
TEST(WslRelay, TheRelayProgramForwardsToThePrimaryAndIsStartedOnce) {
    ScriptedHttpServer backend;
    backend.answer("/api/v1/ping", ScriptedAnswer::json(200, R"({"pong":true})"));
    const quint16 relayPort = test::unusedLoopbackPort();
    test::ApiTestEnvironment environment({backend.baseUrl()}, {}, relayPort);
    // TMP points at a Windows path on the test drive, which is where the script file is checked.
    test::ScopedEnv temp("TMP", u"C:\\Users\\ann\\AppData\\Local\\Temp"_s);
    // A login shell without the profile of whoever runs the tests starts in well under the
    // 900 ms the client waits; a slow machine still gets its relay on the next call.
    test::ScopedEnv home("HOME", environment.drive().root());

    const auto [first, second] = test::await(twoCallers());

    const QUrl expected(u"http://127.0.0.1:%1"_s.arg(relayPort));
    EXPECT_EQ(first, second) << "concurrent callers share one start";
    EXPECT_EQ(matching(environment, u"WSL relay spawned pid="_s).size(), 1);
    EXPECT_EQ(environment.drive().readFile(u"C:\\Users\\ann\\AppData\\Local\\Temp\\corlix_wsl_backend_relay.py"_s),
              CorlixApi::Transport::_wslRelayScript());
    ASSERT_TRUE(waitUntilListening(relayPort));
    EXPECT_EQ(test::await(CorlixApi::Transport::_ensureWslRelayUri()), expected);
    EXPECT_EQ(matching(environment, u"WSL relay spawned pid="_s).size(), 1) << "a live relay is reused";

    // The direct route sends the request straight to the relay port, so it cannot reach the
    // backend some other way.
    ApiHttpClient client(ApiRoute::Direct);
    ApiHttpRequest request;
    request.url = QUrl(expected.toString() + u"/api/v1/ping"_s);
    const ApiHttpResponse response = test::await(client.send(request));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, u"{\"pong\":true}"_s);
    EXPECT_EQ(backend.count("/api/v1/ping"), 1);
}

// A relay started under `environment` through the real wsl.exe stand-in, listening; its
// process id, 0 when none came up.
qint64 startListeningRelay(const test::ApiTestEnvironment &environment, quint16 port) {
    // The same TMP and HOME as the first test; both are put back when this function returns, while
    // the relay stays up.
    test::ScopedEnv temp("TMP", u"C:\\Users\\ann\\AppData\\Local\\Temp"_s);
    test::ScopedEnv home("HOME", environment.drive().root());
    test::await(CorlixApi::Transport::_ensureWslRelayUri());
    const QStringList spawned = matching(environment, u"WSL relay spawned pid="_s);
    // Exactly one spawn line and a listening port are both required; anything else gives 0, which
    // the callers assert against.
    if (spawned.size() != 1 || !waitUntilListening(port)) return 0;
    // The text after the first '=' is the pid, so a line ending in pid=4242 gives 4242.
    return spawned.first().section(u'=', 1).toLongLong();
}

bool processExists(qint64 pid) {
    // Looks for the /proc entry, so this only works where procfs is mounted.
    return QFileInfo::exists(u"/proc/%1"_s.arg(pid));
}

// What the process's descriptors point at.
QStringList descriptorTargets(qint64 pid) {
    QStringList targets;
    const QDir descriptors(u"/proc/%1/fd"_s.arg(pid));
    // System is included so that links to things that are not files, such as sockets, are listed
    // too.
    for (const QFileInfo &entry : descriptors.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        targets << entry.symLinkTarget();
    }
    return targets;
}

// The relay's descriptors must not include the lock file. After the test closes its own
// descriptor, a fresh exclusive non-blocking lock succeeds, which shows no child still holds it.
TEST(WslRelay, TheRelayTakesNoneOfTheDescriptorsOfTheApplication) {
    ScriptedHttpServer backend;
    const quint16 relayPort = test::unusedLoopbackPort();
    test::ApiTestEnvironment environment({backend.baseUrl()}, {}, relayPort);
    // A lock the test process holds on a descriptor without close-on-exec, as one handed
    // down by `flock ... ctest` is.
    const QString lockPath = environment.drive().root() + u"/held.lock"_s;
    // Opened without O_CLOEXEC, so it would survive exec into any child whose start does not close
    // it.
    const int held = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const qint64 relay = startListeningRelay(environment, relayPort);
    ASSERT_GT(relay, 0);

    const QStringList targets = descriptorTargets(relay);
    EXPECT_FALSE(targets.isEmpty()) << "the relay's descriptors can be read";
    EXPECT_FALSE(targets.contains(lockPath)) << targets.join(u' ').toStdString();
    ::close(held);
    const int again = ::open(QFile::encodeName(lockPath).constData(), O_RDWR);
    EXPECT_EQ(::flock(again, LOCK_EX | LOCK_NB), 0) << "the lock ends with the test's hold on it";
    ::close(again);
}

// The relay lives as long as the environment's scope. An inner ApiTestScope that is created and
// destroyed leaves it running. Once the environment ends, the process, its group and the listener
// are gone.
TEST(WslRelay, ARelayEndsWithTheTestScopeItWasStartedIn) {
    ScriptedHttpServer backend;
    const quint16 relayPort = test::unusedLoopbackPort();
    qint64 relay = 0;
    {
        test::ApiTestEnvironment environment({backend.baseUrl()}, {}, relayPort);
        relay = startListeningRelay(environment, relayPort);
        ASSERT_GT(relay, 0);
        { ApiTestScope inner; }
        EXPECT_TRUE(processExists(relay)) << "a scope inside leaves the relay of the one around it";
        EXPECT_TRUE(test::await(CorlixApi::Transport::_canReachLocalRelay(relayPort)));
    }
    EXPECT_FALSE(processExists(relay));
    // kill with a negative pid and signal 0 checks the whole group with that id without sending
    // anything; a non-zero result means no member is left.
    EXPECT_NE(::kill(-pid_t(relay), 0), 0) << "nothing of its process group is left";
    EXPECT_FALSE(test::await(CorlixApi::Transport::_canReachLocalRelay(relayPort)));
}

// The primary is refused on both routes, giving two failure lines. The request is then retried
// through the relay port, where the scripted server answers.
TEST(WslRelay, WhenEveryBaseFailsAPlainHttpPrimaryIsTriedThroughTheRelay) {
    ScriptedHttpServer relay;  // stands for a relay that is already running
    relay.answer("/api/v1/probe", ScriptedAnswer::json(200, R"({"via":"relay"})"));
    const QString primary = u"http://127.0.0.1:%1"_s.arg(test::unusedLoopbackPort());
    test::ApiTestEnvironment environment({primary}, {}, relay.port());

    const ApiResult<Json> result = test::await(CorlixApi::Transport::_jsonRequest(u"GET"_s, u"/api/v1/probe"_s));

    ASSERT_TRUE(result.ok) << result.error->toStdString();
    EXPECT_EQ(result.data->at("via"), "relay");
    EXPECT_EQ(matching(environment, u"HTTP retry candidate failed base="_s + primary).size(), 2) << "direct, then system";
    EXPECT_EQ(matching(environment, u"HTTP retry via WSL relay base=http://127.0.0.1:%1"_s.arg(relay.port())).size(), 1);
}

// With a development backend address set, the relay is used before any base is tried: one
// preferred-relay line and no failed candidates.
TEST(WslRelay, AnUnreachableDevelopmentBackendIsTriedThroughTheRelayFirst) {
    ScriptedHttpServer relay;
    relay.answer("/api/v1/probe", ScriptedAnswer::json(200, R"({"via":"relay"})"));
    const QString primary = u"http://127.0.0.1:%1"_s.arg(test::unusedLoopbackPort());
    test::ApiTestEnvironment environment({primary}, u"127.0.0.1"_s, relay.port());

    const ApiResult<Json> result = test::await(CorlixApi::Transport::_jsonRequest(u"GET"_s, u"/api/v1/probe"_s));

    ASSERT_TRUE(result.ok);
    EXPECT_EQ(matching(environment, u"HTTP preferred WSL relay base=http://127.0.0.1:%1"_s.arg(relay.port())).size(), 1);
    EXPECT_TRUE(matching(environment, u"HTTP retry candidate failed"_s).isEmpty());
}

// An https primary gives no relay from either lookup, even though something is listening on the
// relay port.
TEST(WslRelay, AnHttpsPrimaryNeverUsesTheRelay) {
    ScriptedHttpServer listener;
    test::ApiTestEnvironment environment({u"https://127.0.0.1:%1"_s.arg(test::unusedLoopbackPort())}, u"127.0.0.1"_s, listener.port());
    EXPECT_EQ(test::await(CorlixApi::Transport::_ensureWslRelayUri()), std::nullopt);
    EXPECT_EQ(test::await(CorlixApi::Transport::_preferredRelayUriIfNeeded()), std::nullopt);
}

}  // namespace
}  // namespace vantrel
