// Parts of corlix in-process: the command line, the tray's request and the instance lock.

#include "runner/linux/runner_options.h"
#include "runner/linux/single_instance.h"
#include "runner/linux/tray_request.h"
#include "tests/support/scripted_http_server.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace vantrel::runner {

using namespace Qt::StringLiterals;
namespace {

using namespace std::chrono_literals;
using test::ScriptedAnswer;
using test::ScriptedHttpServer;

// A token of plain printable characters; the header cases below append CRLF, LF or NUL to it.
const std::string kToken = "tray-token-0123456789-abcdef";

TEST(RunnerOptions, HiddenByPlainSubstring) {
    // The cases show that hiding is a case-sensitive substring test inside each single argument:
    // "x--backgroundy" matches, "--Background" and "-tray" do not, and a word split over two
    // arguments ("--tra", "y") does not.
    const std::vector<std::pair<QStringList, bool>> cases{
        {{}, false},
        {{"--tray"}, true},
        {{"--background"}, true},
        {{"--trayicon"}, true},
        {{"x--backgroundy"}, true},
        {{"--verbose", "--tray"}, true},
        {{"-tray", "--Background"}, false},
        {{"--tra", "y"}, false},
    };
    for (const auto &[arguments, hidden] : cases) {
        SCOPED_TRACE(qPrintable(arguments.join(' ')));
        const RunnerOptions options = runnerOptionsFrom(arguments);
        EXPECT_EQ(options.startHidden, hidden);
        // The arguments are kept unchanged, including the ones that hide the window.
        EXPECT_EQ(options.entryArguments, arguments);
    }
}

// outcome stays empty when the request never started or never finished; elapsedMs runs from just
// before start until finished fires.
struct Sent {
    std::optional<TrayRequest::Outcome> outcome;
    qint64 elapsedMs = 0;
};

// Runs the request of `action` against `port` to its end.
Sent runRequest(const QString &action, const std::optional<std::string> &token, quint16 port, std::chrono::milliseconds limit = 2000ms) {
    Sent sent;
    QElapsedTimer clock;
    clock.start();
    // start returns null for an action it does not send, and then the returned Sent has no
    // outcome.
    TrayRequest *request = TrayRequest::start(action, token, TrayRequestTarget{u"127.0.0.1"_s, port, limit});
    if (!request) return sent;
    // The lambda captures sent and clock by reference, so this function must not return before
    // finished fires or the wait gives up.
    QObject::connect(request, &TrayRequest::finished, [&](TrayRequest::Outcome outcome) {
        sent.outcome = outcome;
        sent.elapsedMs = clock.elapsed();
    });
    // The 10 s wait is well past the default 2 s limit, so a request that overruns its limit shows
    // up as a failed expectation here and not as a hang.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.outcome.has_value(); }, 10000));
    return sent;
}

TEST(TrayRequest, PostsAnEmptyObjectWithTheTrayHeaders) {
    ScriptedHttpServer server;
    server.answer("/", ScriptedAnswer::json(200, R"({"ok":true})"));
    const std::vector<std::pair<QString, QByteArray>> actions{{"VantrelConnect", "/connect"}, {"VantrelDisconnect", "/disconnect"}};
    for (const auto &[action, path] : actions) {
        SCOPED_TRACE(qPrintable(action));
        EXPECT_EQ(runRequest(action, kToken, server.port()).outcome, TrayRequest::Outcome::Answered);
        const test::HttpExchange &request = server.exchanges().last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, path);
        EXPECT_EQ(request.header("user-agent"), "Vantrel tray/1.0");
        EXPECT_EQ(request.header("content-type"), "application/json");
        // A content-length of 2 matches the two-byte body "{}".
        EXPECT_EQ(request.header("content-length"), "2");
        EXPECT_EQ(request.header("x-vantrel-local-token"), QByteArray::fromStdString(kToken));
        EXPECT_EQ(request.body, "{}");
    }
}

TEST(TrayRequest, OnlyTheTwoActionsSendAnything) {
    ScriptedHttpServer server;
    // An empty action, an unknown one and one differing only in case all return null before any
    // connection is made.
    for (const QString &action : {u""_s, u"VantrelExit"_s, u"vantrelconnect"_s}) {
        SCOPED_TRACE(qPrintable(action));
        EXPECT_EQ(TrayRequest::start(action, kToken, TrayRequestTarget{u"127.0.0.1"_s, server.port()}), nullptr);
    }
    // The 50 ms pause gives a stray connection time to reach the server before the count is
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(server.connections(), 0);
}

TEST(TrayRequest, TokenHeaderOnlyWhenItFitsOneLine) {
    // Each case pairs a token with the header value expected, where empty means no header: space
    // and tab inside the token pass, while CR, LF or NUL drop the header entirely.
    const std::vector<std::pair<std::optional<std::string>, QByteArray>> cases{
        {std::nullopt, ""},
        {kToken, QByteArray::fromStdString(kToken)},
        {"inner space\tand tab 0123456789", "inner space\tand tab 0123456789"},
        {kToken + "\r\nX-Injected: 1", ""},
        {kToken + "\n", ""},
        {kToken + '\0', ""},
    };
    for (const auto &[token, header] : cases) {
        SCOPED_TRACE(token ? *token : "none");
        const QByteArray bytes = trayRequestBytes("/connect", token, TrayRequestTarget{});
        // Six CRLF without the token header and seven with it; a token carrying its own CRLF would
        // raise the count.
        EXPECT_EQ(bytes.count("\r\n"), header.isEmpty() ? 6 : 7);
        const qsizetype at = bytes.indexOf("X-Vantrel-Local-Token: ");
        // 23 is the length of "X-Vantrel-Local-Token: ", and the value is read up to the next CRLF
        // after it.
        EXPECT_EQ(at >= 0 ? bytes.mid(at + 23, bytes.indexOf("\r\n", at) - at - 23) : QByteArray(), header);
        EXPECT_FALSE(bytes.contains("X-Injected"));
    }
}

TEST(TrayRequest, EndsWithinItsLimitsWhenTheServiceIsAbsentOrSilent) {
    // Nothing listens on the unused port, so the connection is refused and the outcome is Failed
    // well before the 2 s limit.
    const Sent refused = runRequest(u"VantrelConnect"_s, kToken, test::unusedLoopbackPort());
    EXPECT_EQ(refused.outcome, TrayRequest::Outcome::Failed);
    EXPECT_LT(refused.elapsedMs, 2000);

    // Accepts and reads the request, never answers: the wait for the reply is what ends it.
    ScriptedHttpServer server;
    server.answer("/", ScriptedAnswer::hang());
    const Sent silent = runRequest(u"VantrelDisconnect"_s, kToken, server.port(), 300ms);
    EXPECT_EQ(silent.outcome, TrayRequest::Outcome::TimedOut);
    // With a 300 ms limit, the elapsed time must be at least the limit and stay under 3000 ms.
    EXPECT_GE(silent.elapsedMs, 300);
    EXPECT_LT(silent.elapsedMs, 3000);
    // The request reached the server exactly once, so the timeout is not followed by a second
    // attempt.
    EXPECT_EQ(server.count("/disconnect"), 1);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // The directory is not created here; the first acquire or the test itself makes it.
    QString directory = root.filePath(u"vantrel"_s);
};

TEST_F(SingleInstanceTest, SecondInstanceRaisesTheFirst) {
    SingleInstance first(directory);
    ASSERT_EQ(first.acquire(), SingleInstance::Outcome::First);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    SingleInstance second(directory);
    EXPECT_EQ(second.acquire(), SingleInstance::Outcome::AlreadyRunning);
    // The second instance never holds the lock, yet it can still signal the first one over the
    // shared directory.
    EXPECT_TRUE(second.raiseRunningInstance());
    EXPECT_TRUE(raised.wait(5000));
    EXPECT_EQ(raised.count(), 1);
    // The directory made by acquire must be unreadable to group and others.
    EXPECT_EQ(QFileInfo(directory).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(SingleInstanceTest, LockGoesWithTheInstance) {
    {
        SingleInstance first(directory);
        ASSERT_EQ(first.acquire(), SingleInstance::Outcome::First);
    }
    SingleInstance next(directory);
    // Destroying the first instance released its lock, so a new one acquires First over the same
    // directory.
    EXPECT_EQ(next.acquire(), SingleInstance::Outcome::First);  // its socket file is left over, too
    QSignalSpy raised(&next, &SingleInstance::raiseRequested);
    // A temporary instance that never called acquire can still reach the running one.
    EXPECT_TRUE(SingleInstance(directory).raiseRunningInstance());
    EXPECT_TRUE(raised.wait(5000));
}

TEST_F(SingleInstanceTest, DirectoryOthersCanReachIsRefused) {
    QDir().mkpath(directory);
    ::chmod(QFile::encodeName(directory).constData(), 0755);
    // With mode 0755 others can read and enter the directory, so acquire fails.
    EXPECT_EQ(SingleInstance(directory).acquire(), SingleInstance::Outcome::Failed);

    const QString elsewhere = root.filePath(u"private"_s);
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    const QString link = root.filePath(u"link"_s);
    QFile::link(elsewhere, link);
    // A symlink to a 0700 directory is refused as well, so the check does not accept a link even
    // when its target is private.
    EXPECT_EQ(SingleInstance(link).acquire(), SingleInstance::Outcome::Failed);
}

}  // namespace
}  // namespace vantrel::runner
