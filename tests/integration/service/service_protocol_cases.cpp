// VantrelService over a real socket, the same for both hosts: raw request bytes in, exact
// reply bytes out, how it copes with silent, partial, oversized and binary requests, how it
// stops and how it takes its port. Each host's test binary instantiates these with its own
// ServiceHost.

#include "tests/integration/service/service_host.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

namespace vantrel::test {

using namespace Qt::StringLiterals;
namespace {

// Each row sets the task's exit code, sends raw bytes, and expects the exact reply bytes. All rows
// run in order against one service, so task runs add up across rows.
TEST_P(ServiceSocketTest, RawRequestsGetExactReplies) {
    QByteArray changed = kToken;
    // The token keeps its length but has one character changed at index 5, so a check on length or
    // prefix alone would not refuse it.
    changed[5] = 'X';
    // Requests that change the tunnel come from an administrator, who may do so whatever
    // configuration is there.
    struct Case {
        const char *name;
        QByteArray request;
        int taskExitCode;
        QByteArray reply;
        bool fromAdministrator = false;
    };
    // Only the fromAdministrator rows reach the task; 401, 404 and 405 rows are refused before it
    // runs.
    const std::vector<Case> cases{
        {"ping without CR LF at all", "GET /ping HTTP/1.1", 0, replyOf(200, "OK", kPing)},
        {"lower-case method, mixed-case path, query, HTTP/1.0", "get /Ping?x=1 HTTP/1.0\r\n\r\n", 0, replyOf(200, "OK", kPing)},
        {"no protocol version", "GET /ping\r\n\r\n", 0, replyOf(400, "Bad Request", failureBody("bad request"))},
        {"head cut short", "GET /pi", 0, replyOf(400, "Bad Request", failureBody("bad request"))},
        {"binary bytes", QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), 0,
         replyOf(400, "Bad Request", failureBody("bad request"))},
        {"oversized request is cut to its first piece", "GET /ping HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'x') + "\r\n\r\n", 0,
         replyOf(200, "OK", kPing)},
        {"trailing slash", "GET /ping/ HTTP/1.1\r\n\r\n", 0, replyOf(404, "Not Found", failureBody("not found"))},
        {"GET connect, 405 before any token check", "GET /connect HTTP/1.1\r\n\r\n", 0,
         replyOf(405, "Method Not Allowed", failureBody("connect requires POST"))},
        {"PUT disconnect", withToken("PUT /disconnect HTTP/1.1", kToken), 0,
         replyOf(405, "Method Not Allowed", failureBody("disconnect requires POST"))},
        {"POST status", withToken("POST /status HTTP/1.1", kToken), 0, replyOf(404, "Not Found", failureBody("not found"))},
        {"POST ping", "POST /ping HTTP/1.1\r\n\r\n{}", 0, replyOf(404, "Not Found", failureBody("not found"))},
        {"status with upper-case header name and blanks", "GET /status HTTP/1.1\r\nX-VANTREL-LOCAL-TOKEN :   " + kToken + "  \r\n\r\n", 0,
         replyOf(200, "OK", statusBody("missing"))},
        {"token plus one character", withToken("GET /status HTTP/1.1", kToken + "x"), 0,
         replyOf(401, "Unauthorized", failureBody("unauthorized local request"))},
        {"token with one character changed", withToken("POST /connect HTTP/1.1", changed), 0,
         replyOf(401, "Unauthorized", failureBody("unauthorized local request"))},
        {"no token header", "POST /connect HTTP/1.1\r\nContent-Type: application/json\r\n\r\n{}", 0,
         replyOf(401, "Unauthorized", failureBody("unauthorized local request"))},
        {"token header only in the body", "POST /connect HTTP/1.1\r\n\r\nX-Vantrel-Local-Token: " + kToken + "\r\n", 0,
         replyOf(401, "Unauthorized", failureBody("unauthorized local request"))},
        {"connect accepted", withToken("POST /connect HTTP/1.1", kToken), 0, replyOf(200, "OK", taskBody(true, 0, "connect task accepted")),
         true},
        {"connect exit 2 is a conflict", withToken("POST /connect HTTP/1.1", kToken), 2,
         replyOf(409, "Conflict", taskBody(false, 2, "another VPN is active")), true},
        {"connect exit 7", withToken("POST /connect HTTP/1.1", kToken), 7,
         replyOf(500, "Internal Server Error", taskBody(false, 7, "connect task failed")), true},
        {"disconnect accepted", withToken("POST /disconnect HTTP/1.1", kToken), 0,
         replyOf(200, "OK", taskBody(true, 0, "disconnect task accepted")), true},
        {"disconnect exit 2 is a plain failure", withToken("POST /disconnect HTTP/1.1", kToken), 2,
         replyOf(500, "Internal Server Error", taskBody(false, 2, "disconnect task failed")), true},
        {"start type automatic accepted", withToken("POST /start-type/automatic HTTP/1.1", kToken), 0,
         replyOf(200, "OK", taskBody(true, 0, "start type task accepted")), true},
        {"start type on demand exit 1", withToken("POST /Start-Type/Demand HTTP/1.1", kToken), 1,
         replyOf(500, "Internal Server Error", taskBody(false, 1, "start type task failed")), true},
        {"GET start type, 405 before any token check", "GET /start-type/demand HTTP/1.1\r\n\r\n", 0,
         replyOf(405, "Method Not Allowed", failureBody("start type requires POST"))},
        {"start type without a token", "POST /start-type/automatic HTTP/1.1\r\n\r\n{}", 0,
         replyOf(401, "Unauthorized", failureBody("unauthorized local request"))},
        {"GET remove-file, 405 before any token check", "GET /remove-file HTTP/1.1\r\n\r\n", 0,
         replyOf(405, "Method Not Allowed", failureBody("remove-file requires POST"))},
        {"remove-file without a token", "POST /remove-file HTTP/1.1\r\nX-Vantrel-File: state\\prefs.json\r\n\r\n", 0,
         replyOf(401, "Unauthorized", failureBody("unauthorized local request"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The exit code is set for every row, even rows that run no task, so each row's outcome
        // depends on its own setting alone.
        host().setTaskExitCode(c.taskExitCode);
        // Rows that change the tunnel need a known caller and go through exchangeAs; the others
        // use the plain exchange(), which carries no identity.
        EXPECT_EQ(c.fromAdministrator ? host().exchangeAs(Asker::Administrator, c.request) : exchange(c.request), c.reply);
    }
    // Seven runs from the seven administrator rows, in table order. These are connect three times
    // (exits 0, 2, 7), disconnect twice, then automatic and on-demand start types.
    EXPECT_EQ(host().taskCalls(), QStringList({"-Action Connect", "-Action Connect", "-Action Connect", "-Action Disconnect",
                                               "-Action Disconnect", "-Action StartAutomatic", "-Action StartOnDemand"}));
    // After a token mismatch, the log holds the reason but never the token itself.
    EXPECT_FALSE(host().serviceLog().contains(QString::fromLatin1(kToken)));
    EXPECT_TRUE(host().serviceLog().contains(u"service protected request denied: local service token mismatch\r\n"_s));
}

// Removing, blanking and restoring the token file between requests changes the answers with no
// restart, so the file cannot be cached at start.
TEST_P(ServiceSocketTest, TokenFileIsReadAnewForEveryProtectedRequest) {
    const QByteArray status = withToken("GET /status HTTP/1.1", kToken);
    const QByteArray missing = replyOf(503, "Service Unavailable", failureBody("local service token missing; reinstall Vantrel"));
    host().removeFile(kServiceTokenPath);
    EXPECT_EQ(exchange(status), missing);
    EXPECT_EQ(exchange(withToken("POST /connect HTTP/1.1", kToken)), missing);
    EXPECT_EQ(exchange(withToken("POST /disconnect HTTP/1.1", kToken)), missing);
    // A 405 still comes back without a token file, because the method check comes before the token
    // is read.
    EXPECT_EQ(exchange("GET /connect HTTP/1.1\r\n\r\n"), replyOf(405, "Method Not Allowed", failureBody("connect requires POST")));
    // A file holding only blanks counts as missing, the same as no file.
    host().writeFile(kServiceTokenPath, " \r\n");
    EXPECT_EQ(exchange(status), missing);
    EXPECT_EQ(exchange("GET /ping HTTP/1.1\r\n\r\n"), replyOf(200, "OK", kPing));  // ping needs no token
    // None of the refused protected requests reached the task.
    EXPECT_TRUE(host().taskCalls().isEmpty());

    // Once the file is written back, the very next request is accepted.
    host().writeFile(kServiceTokenPath, kToken);
    EXPECT_EQ(exchange(status), replyOf(200, "OK", statusBody("missing")));
    EXPECT_TRUE(host().serviceLog().contains(u"service protected request denied: local service token missing\r\n"_s));
    EXPECT_FALSE(host().serviceLog().contains(QString::fromLatin1(kToken)));
}

// A client that connects and sends nothing must not keep a later client from being served.
TEST_P(ServiceSocketTest, SilentClientHoldsTheListenerOnlyBriefly) {
    const LocalConnection silent;
    ASSERT_TRUE(silent.connected());
    QThread::msleep(50);  // the service is now waiting on the silent connection

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(exchange("GET /ping HTTP/1.1\r\n\r\n"), replyOf(200, "OK", kPing));
    // The ping is answered within 1.8 s although the silent connection came first, so the service
    // gives up on that connection after a bounded wait.
    EXPECT_LT(timer.elapsed(), 1800);
    EXPECT_EQ(silent.readAll(), QByteArray());  // closed without a reply
}

TEST_P(ServiceSocketTest, ClientThatClosesWithoutSendingGetsNothingAndOthersGoOn) {
    const LocalConnection quitter;
    ASSERT_TRUE(quitter.connected());
    QElapsedTimer timer;
    timer.start();
    // Half-closing the sending side shows the service end-of-input at once, with no bytes.
    quitter.shutdownSending();
    EXPECT_EQ(quitter.readAll(), QByteArray());
    EXPECT_LT(timer.elapsed(), 800);  // closed at once, not after the wait for a silent client
    EXPECT_EQ(exchange("GET /ping HTTP/1.1\r\n\r\n"), replyOf(200, "OK", kPing));
}

// The service is restarted with a directory in place of the task script. Both actions must then
// fail with exit code 3, and the log must name that path.
TEST_P(ServiceSocketTest, TaskScriptMissingGivesExitCodeThree) {
    host().stop();
    // The directory exists but is not a script, which tells the "script missing" case apart from a
    // path that does not exist.
    const QString directory = host().directoryPath();
    ASSERT_TRUE(host().start(directory));
    EXPECT_EQ(host().exchangeAs(Asker::Administrator, withToken("POST /connect HTTP/1.1", kToken)),
              replyOf(500, "Internal Server Error", taskBody(false, 3, "connect task failed")));
    EXPECT_EQ(host().exchangeAs(Asker::Administrator, withToken("POST /disconnect HTTP/1.1", kToken)),
              replyOf(500, "Internal Server Error", taskBody(false, 3, "disconnect task failed")));
    // The log quotes the path text just as the service was given it.
    EXPECT_TRUE(host().serviceLog().contains(u"service task script missing: "_s + directory + u"\r\n"_s));
}

TEST_P(ServiceSocketTest, StopEndsTheListenerAndTheProcess) {
    EXPECT_EQ(host().stop(), 0);
    EXPECT_TRUE(host().serviceLog().contains(u"service http worker stopped\r\n"_s));
    // The short 500 ms limit is enough: with the listener gone, the exchange gets no bytes.
    EXPECT_EQ(exchange("GET /ping HTTP/1.1\r\n\r\n", 500), QByteArray());
}

TEST_P(ServiceSocketTest, StopDuringATaskEndsTheProcessWithinFiveSeconds) {
    // The task will run 30 s, far longer than the stop allows it.
    host().setTaskDelaySeconds(30);
    // The request blocks until the task ends, so it runs on another thread; its 15 s limit
    // outlasts the stop window.
    auto pending = std::async(std::launch::async, [this] { return host().exchangeAs(Asker::Administrator, kConnectRequest, 15000); });
    // The stop is sent only once the task is logged as running, so it really meets a task in
    // flight.
    ASSERT_TRUE(host().waitForServiceLog(u"running task action Connect"_s, 5000));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(host().stop(), 0);
    // The stop gives the task its 5 s, then ends it: well before the task's own 30 s, however
    // long a loaded machine (or Wine's service control) takes around that.
    EXPECT_GE(timer.elapsed(), 4500);
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(pending.get(), QByteArray());  // the task's connection ends without a reply
}

// What each caller may change. A host runs the rows whose caller it can send as: on Linux
// every connection belongs to a user; under Wine every program runs as the prefix's one
// user, an administrator, and a program outside Wine belongs to nobody the service knows.
TEST_P(ServiceSocketTest, TheCallerDecidesWhatChanges) {
    // Each row asks for a connect or for the removal of this preferences file, with the token.
    const QString prefs = u"C:\\ProgramData\\Corlix\\state\\prefs.json"_s;
    const QByteArray removePrefs =
        "POST /remove-file HTTP/1.1\r\nX-Vantrel-Local-Token: " + kToken + "\r\nX-Vantrel-File: state\\prefs.json\r\n\r\n";
    const QByteArray connected = replyOf(200, "OK", taskBody(true, 0, "connect task accepted"));
    const QByteArray removed = replyOf(200, "OK", R"({"ok":true,"message":"file removed"})");
    // Each row finds a configuration of `configOwner` and another user's preferences.
    struct Case {
        const char *name;
        Asker asker;
        Asker configOwner;
        QByteArray request;
        QByteArray reply;
        bool prefsRemain;
    };
    const std::vector<Case> cases{
        {"a program of no known user cannot connect", Asker::Unidentified, Asker::Administrator, kConnectRequest,
         replyOf(403, "Forbidden", failureBody("local caller not identified")), true},
        {"a program of no known user cannot remove a file", Asker::Unidentified, Asker::Administrator, removePrefs,
         replyOf(403, "Forbidden", failureBody("local caller not identified")), true},
        {"a user connects her own configuration", Asker::User, Asker::User, kConnectRequest, connected, true},
        {"a user cannot connect another user's configuration", Asker::User, Asker::OtherUser, kConnectRequest,
         replyOf(403, "Forbidden", failureBody("configuration file not owned by the caller")), true},
        {"a user connects a configuration an administrator wrote", Asker::User, Asker::Administrator, kConnectRequest, connected, true},
        {"an administrator connects whatever configuration is there", Asker::Administrator, Asker::OtherUser, kConnectRequest, connected,
         true},
        {"a user removes another user's file while no tunnel runs", Asker::User, Asker::User, removePrefs, removed, false},
        {"an administrator removes another user's file", Asker::Administrator, Asker::User, removePrefs, removed, false},
        {"a name outside the shared files is not removed", Asker::Administrator, Asker::User,
         "POST /remove-file HTTP/1.1\r\nX-Vantrel-Local-Token: " + kToken + "\r\nX-Vantrel-File: service_token\r\n\r\n",
         replyOf(400, "Bad Request", failureBody("file not removable")), true},
    };
    int ran = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The configuration and the preferences are rewritten and handed out again before each
        // row, because earlier rows may have removed the preferences.
        host().writeFile(kManagedConfigPath, "[Interface]\n");
        host().handTo(kManagedConfigPath, c.configOwner);
        host().writeFile(prefs, "{}");
        host().handTo(prefs, Asker::OtherUser);
        // An empty optional means this host cannot send as that asker; the row is skipped and not
        // counted.
        const std::optional<QByteArray> reply = host().exchangeAs(c.asker, c.request);
        if (!reply) continue;  // not a caller this host has
        ++ran;
        EXPECT_EQ(*reply, c.reply);
        EXPECT_EQ(QFile::exists(host().nativePath(prefs)), c.prefsRemain);
    }
    // At least four of the nine rows must have run on this host.
    EXPECT_GE(ran, 4);
    // The rows that removed another user's preferences leave this line with the path text.
    EXPECT_TRUE(host().serviceLog().contains(u"service removed file of another user path="_s + prefs + u"\r\n"_s));
}

// A socket already holds the port before the start, so start() reports false. The service must log
// the bind failure and keep running until a clean stop.
TEST_P(ServiceBindTest, PortAlreadyTakenIsLoggedAndTheServiceKeepsRunning) {
    PortBlocker blocker;
    ASSERT_TRUE(blocker.bound());

    EXPECT_FALSE(host().start());
    EXPECT_TRUE(host().waitForServiceLog(u"service bind failed on 127.0.0.1:48737\r\n"_s, 5000));
    // After a short pause the process must still be alive, so a bind failure does not end it.
    QThread::msleep(200);
    EXPECT_TRUE(host().running());
    EXPECT_EQ(host().stop(), 0);
}

// The port is freed only after the first bind has failed. The service must take it over on its own
// and log the failure just once.
TEST_P(ServiceBindTest, PortFreedSoonAfterTheStartIsTakenOver) {
    // What a quick restart meets: the previous instance still holds the port for a moment.
    auto blocker = std::make_unique<PortBlocker>();
    ASSERT_TRUE(blocker->bound());
    // The result is not checked, because start() reports false while the port is held.
    host().start();
    ASSERT_TRUE(host().waitForServiceLog(u"service bind failed on 127.0.0.1:48737\r\n"_s, 5000));
    // Destroying the blocker releases the port.
    blocker.reset();

    // The listening line appears with no restart, so the service keeps trying to bind by itself.
    EXPECT_TRUE(host().waitForServiceLog(u"service listening on 127.0.0.1:48737"_s, 5000));
    EXPECT_EQ(exchange("GET /ping HTTP/1.1\r\n\r\n"), replyOf(200, "OK", kPing));
    EXPECT_EQ(host().serviceLog().count(u"bind failed"_s), 1);  // once, not per attempt
    EXPECT_EQ(host().stop(), 0);
}

}  // namespace
}  // namespace vantrel::test
