// The tunnel service control without elevation: every install and removal goes through
// VantrelService, here a scripted one on its real port, while the commands run against a
// scripted machine. Covers the service's refusals, the clean-up after a failed start, and
// the handshake the confirmation watches through the service's reading of the tunnel.

#include "app/backend/wireguard_windows_backend.h"

#include "tests/support/await.h"
#include "tests/support/scripted_local_service.h"
#include "tests/support/scripted_tunnel_machine.h"
#include "tests/support/temp_drive.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Service = test::ScriptedTunnelMachine::Service;
using test::httpReply;

const QString kManaged = u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;
const QString kTokenFile = u"C:\\ProgramData\\Corlix\\service_token"_s;
// The message the user gets whenever the service path cannot be used.
const QString kUnreachable =
    u"Системный компонент Vantrel не отвечает. Переустанови последнюю версию Vantrel_Setup.exe один раз с правами администратора."_s;
const QString kCompeting =
    u"Другой VPN уже активен. Vantrel не будет включаться поверх него, чтобы не сломать сеть. Отключи Amnezia/WARP/другой VPN и попробуй снова."_s;
// The last log line the backend writes when the service path fails for a connect.
const QString kUnavailableLine = u"native service unavailable/failed; scheduled task fallback is disabled"_s;
// The command text the scripted machine records for each service query. Its place in
// machine.commands() shows when the backend polled.
const QString kQueryex = u"sc queryex WireGuardTunnel$CorlixDev1"_s;
// The ping reply of a service that demands the token. The connect and disconnect replies carry
// exit code 0 and a message, which the backend copies into its log lines.
const QByteArray kPingOk = httpReply("200 OK", R"({"ok":true,"service":"VantrelService","authRequired":true})");
const QByteArray kConnectOk = httpReply("200 OK", R"({"ok":true,"exitCode":0,"message":"connect task accepted"})");
const QByteArray kDisconnectOk = httpReply("200 OK", R"({"ok":true,"exitCode":0,"message":"disconnect task accepted"})");
const QByteArray kDisconnectFailed =
    httpReply("500 Internal Server Error", R"({"ok":false,"exitCode":1,"message":"disconnect task failed"})");

// The age is spliced in as raw JSON, so "null" gives a JSON null and "1" gives the number 1.
QByteArray healthReply(const char *handshakeAge) {
    return httpReply("200 OK", QByteArray(R"({"ok":true,"verdict":"healthy","handshakeAgeSeconds":)") + handshakeAge +
                                   R"(,"rxStalledSeconds":0,"rxBytes":0,"txBytes":592,"networkChanges":0})");
}

// Members are initialised in declaration order. runner must come before machine, which takes it,
// and machine before backend, which takes machine.clock.
class ThroughServiceTest : public ::testing::Test {
protected:
    // machine.elevated = false sends every install and removal through the service. The token file
    // lets the backend send requests at all.
    void SetUp() override {
        drive.writeFile(kManaged, "[Interface]\r\nPrivateKey = a\r\n[Peer]\r\nEndpoint = 192.0.2.10:51820\r\nAllowedIPs = 0.0.0.0/0\r\n");
        drive.writeFile(kTokenFile, "local-token-0123456789abcdef\r\n");
        machine.elevated = false;
    }

    // Both helpers block in test::await until the backend's coroutine finishes.
    VpnBackendResult connect() { return test::await(backend.connect(kManaged)); }
    VpnBackendResult disconnect() { return test::await(backend.disconnect()); }

    test::TempDrive drive;
    test::ScriptedProcessRunner runner;
    test::ScriptedTunnelMachine machine{runner};
    WireGuardWindowsBackend backend{u"CorlixDev1"_s, u"wireguard.exe"_s, machine.clock};
};

// Nothing listens on the service port, so the ping fails with http=0. Connect and disconnect both
// end in kUnreachable, each with its own log line.
TEST_F(ThroughServiceTest, ServiceNotListeningFailsConnectAndDisconnect) {
    EXPECT_EQ(connect().message, kUnreachable);
    QStringList log = test::backendLogLines();
    ASSERT_GE(log.size(), 2);
    EXPECT_TRUE(QRegularExpression(u"^native service ping ok=false http=0 msg=.+"_s).match(log[log.size() - 2]).hasMatch())
        << log[log.size() - 2].toStdString();
    EXPECT_EQ(log.last(), kUnavailableLine);
    // mid(4) skips the first four commands. The rest show that the connect checks status, queries
    // the service, checks groups and reads the adapter state before giving up.
    EXPECT_EQ(machine.commands().mid(4), (QStringList{u"<status>"_s, kQueryex, u"whoami /groups"_s, u"<adapter-state>"_s}));

    // Clearing the runner drops the connect's commands, so the next check sees only the
    // disconnect's single whoami.
    runner.clear();
    EXPECT_EQ(disconnect().message, kUnreachable);
    log = test::backendLogLines();
    EXPECT_TRUE(QRegularExpression(u"^native service ping\\(disconnect\\) ok=false http=0 msg=.+"_s).match(log[log.size() - 2]).hasMatch());
    EXPECT_EQ(log.last(), u"native service unavailable/failed for disconnect; scheduled task fallback is disabled"_s);
    EXPECT_EQ(machine.commands(), QStringList{u"whoami /groups"_s});
}

TEST_F(ThroughServiceTest, RefusedConnectTellsAnotherVpnFromAnUnreachableService) {
    struct Case {
        const char *name;
        QByteArray connectReply;
        bool token;
        QString message;
        QString replyLine;
        bool unavailableLine;
    };
    // Exit code 2 gives kCompeting whatever the HTTP status. Every other refusal gives
    // kUnreachable plus kUnavailableLine. Without a token no POST is sent at all.
    const std::vector<Case> cases{
        {"409 another VPN", httpReply("409 Conflict", R"({"ok":false,"exitCode":2,"message":"another VPN is active"})"), true, kCompeting,
         u"native service connect ok=false http=409 exit=2 msg=another VPN is active"_s, false},
        {"exit code 2 whatever the status", httpReply("500 Internal Server Error", R"({"ok":false,"exitCode":2})"), true, kCompeting,
         u"native service connect ok=false http=500 exit=2 msg="_s, false},
        {"task failed", httpReply("500 Internal Server Error", R"({"ok":false,"exitCode":1,"message":"connect task failed"})"), true,
         kUnreachable, u"native service connect ok=false http=500 exit=1 msg=connect task failed"_s, true},
        {"token refused", httpReply("401 Unauthorized", R"({"ok":false,"message":"unauthorized local request"})"), true, kUnreachable,
         u"native service connect ok=false http=401 exit=null msg=unauthorized local request"_s, true},
        {"no local token: nothing is sent", kConnectOk, false, kUnreachable,
         u"native service connect ok=false http=0 exit=null msg=Локальный системный компонент Vantrel установлен без защитного токена. "
         "Переустанови последнюю версию Vantrel_Setup.exe один раз с правами администратора."_s,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log keeps lines from the previous case out of this one.
        QFile::remove(drive.native(u"C:\\ProgramData\\Corlix\\backend.log"_s));
        // The token file is never restored, so the case without a token must stay last in the
        // list.
        if (!c.token) QFile::remove(drive.native(kTokenFile));
        // Each case gets its own service, which is destroyed at the end of the iteration and so
        // frees the port for the next case.
        test::ScriptedLocalService service(kPingOk);
        service.answer("/connect", c.connectReply);
        ASSERT_TRUE(service.listening);
        EXPECT_EQ(connect().message, c.message);
        const QStringList log = test::backendLogLines();
        const QStringList tail = c.unavailableLine ? QStringList{c.replyLine, kUnavailableLine} : QStringList{c.replyLine};
        EXPECT_EQ(log.mid(log.size() - tail.size()), tail);
        // The request lines prove that the token check happens before /connect is posted.
        EXPECT_EQ(service.requestLines(), c.token ? (QList<QByteArray>{"GET /ping", "POST /connect"}) : QList<QByteArray>{"GET /ping"});
    }
}

TEST_F(ThroughServiceTest, AcceptedConnectIsWatchedUntilTheTunnelCarriesTraffic) {
    test::ScriptedLocalService service(kPingOk);
    service.answer("/connect", kConnectOk);
    ASSERT_TRUE(service.listening);
    // The service queries answer in turn Missing, Stopped, Running. The expected commands show one
    // query before the install, then two after it until Running.
    machine.queryex = {Service::Missing, Service::Stopped, Service::Running};
    EXPECT_TRUE(connect().ok);
    EXPECT_EQ(service.requestLines(), (QList<QByteArray>{"GET /ping", "POST /connect"}));
    const QStringList commands = machine.commands();
    // No recorded command contains "wireguard", because without elevation the install is the
    // service's task.
    EXPECT_EQ(commands.filter(u"wireguard"_s), QStringList());  // the service installs, not the app
    EXPECT_EQ(commands.mid(4, 6), (QStringList{u"<status>"_s, kQueryex, u"whoami /groups"_s, u"<adapter-state>"_s, kQueryex, kQueryex}));
    const QStringList log = test::backendLogLines();
    const QStringList expected{
        u"isAdmin=false"_s,
        u"scheduled adapter cleanup before install ec=0 :: adapter cleanup skipped; WireGuard service owns teardown; elevated=false"_s,
        u"adapter-state[0] adapter=missing  | route=missing  | ip=missing"_s,
        u"scheduled adapter cleanup before install settled=true"_s,
        u"native service ping ok=true http=200 msg="_s,
        u"native service connect ok=true http=200 exit=0 msg=connect task accepted"_s,
    };
    // mid(6) skips the first six log lines and pins the order from the admin check to the accepted
    // connect.
    EXPECT_EQ(log.mid(6, expected.size()), expected);
    EXPECT_EQ(log.last(), u"=== CONNECT OK ==="_s);
    // Exactly one pause of 250 ms is expected, between the Stopped and Running queries.
    EXPECT_EQ(machine.clock->waits, QList<std::chrono::milliseconds>{250ms});
}

// A dead tunnel being mended still runs: its adapter stays until the service's task replaces
// the tunnel, so the connect goes straight to the service instead of waiting for it.
TEST_F(ThroughServiceTest, ARunningTunnelIsReplacedWithoutWaitingForItsAdapter) {
    test::ScriptedLocalService service(kPingOk);
    service.answer("/connect", kConnectOk);
    ASSERT_TRUE(service.listening);
    machine.queryex = {Service::Running};
    // This adapter state never settles, so the connect succeeds only if the adapter wait is
    // skipped altogether.
    machine.adapterStates = QStringList{u"adapter=Up\r\nroute=present\r\nip=present"_s};  // would never settle
    EXPECT_TRUE(connect().ok);
    EXPECT_EQ(service.requestLines(), (QList<QByteArray>{"GET /ping", "POST /connect"}));
    // No "<adapter-state>" appears among the commands, and the log has no adapter-state lines
    // either.
    EXPECT_EQ(machine.commands().mid(4, 4), (QStringList{u"<status>"_s, kQueryex, u"whoami /groups"_s, kQueryex}));
    const QStringList log = test::backendLogLines();
    EXPECT_TRUE(log.contains(u"scheduled adapter cleanup before install skipped: the service replaces the running tunnel"_s))
        << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(u"adapter-state"_s), QStringList());
    EXPECT_EQ(log.last(), u"=== CONNECT OK ==="_s);
}

TEST_F(ThroughServiceTest, ServiceThatNeverRunsIsRemovedThroughTheService) {
    test::ScriptedLocalService service(kPingOk);
    service.answer("/connect", kConnectOk);
    service.answer("/disconnect", kDisconnectFailed);
    ASSERT_TRUE(service.listening);
    // The service never reaches Running, so the connect fails and the backend asks the service to
    // disconnect. That removal also fails, and the log records it.
    machine.queryex = {Service::Missing, Service::Stopped};
    EXPECT_EQ(connect().message, u"VPN did not start (service not RUNNING). See backend.log"_s);
    EXPECT_EQ(service.requestLines(), (QList<QByteArray>{"GET /ping", "POST /connect", "POST /disconnect"}));
    // The last command is the group check made for the removal request, not another service query.
    EXPECT_EQ(machine.commands().last(), u"whoami /groups"_s);
    const QStringList log = test::backendLogLines();
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{u"=== CONNECT FAIL: not RUNNING after wait ==="_s,
                           u"native service uninstall after failed start ok=false http=500 exit=1 msg=disconnect task failed"_s,
                           u"native service uninstall after failed start did not complete"_s}));
}

TEST_F(ThroughServiceTest, DisconnectThroughTheService) {
    test::ScriptedLocalService service(kPingOk);
    service.answer("/disconnect", kDisconnectOk);
    ASSERT_TRUE(service.listening);
    EXPECT_TRUE(disconnect().ok);
    EXPECT_EQ(service.requestLines(), (QList<QByteArray>{"GET /ping", "POST /disconnect"}));
    // After the service accepts the disconnect, the backend queries the service once and reads the
    // adapter state once.
    EXPECT_EQ(machine.commands(), (QStringList{u"whoami /groups"_s, kQueryex, u"<adapter-state>"_s}));
    EXPECT_EQ(
        test::backendLogLines().mid(3, 3),
        (QStringList{u"native service ping(disconnect) ok=true http=200 msg="_s,
                     u"native service disconnect ok=true http=200 exit=0 msg=disconnect task accepted"_s,
                     u"scheduled adapter cleanup ec=0 :: adapter cleanup skipped; WireGuard service owns teardown; elevated=false"_s}));

    // The same service now refuses the disconnect, which the user sees as kUnreachable.
    service.answer("/disconnect", kDisconnectFailed);
    EXPECT_EQ(disconnect().message, kUnreachable);
    EXPECT_EQ(test::backendLogLines().last(), u"native service unavailable/failed for disconnect; scheduled task fallback is disabled"_s);
}

// The status checks never see a handshake here; what the service reads decides, or, where
// it cannot tell, the 35 rounds do as before.
TEST_F(ThroughServiceTest, TheConfirmationWatchesTheHandshakeThroughTheService) {
    const QString notConfirmed = u"VPN запустился, но подключение не подтвердилось. Открой диагностику и отправь отчёт в поддержку."_s;
    const QString unavailableLine = u"verify(connect) the service's tunnel reading is unavailable; the status checks decide"_s;
    struct Case {
        const char *name;
        QList<QByteArray> health;
        std::optional<QString> message;
        int statusChecks;  // after the tunnel came up
        int pauses;        // of a second each, the detail told of each one before it
        QStringList tail;
    };
    // Twelve replies without a handshake, then one with age 1. The case expects 12 pauses and 13
    // status checks after the tunnel came up.
    const QList<QByteArray> lateHandshake = QList<QByteArray>(12, healthReply("null")) << healthReply("1");
    // The failure that ends round 34, written when the 35 rounds decide.
    const QStringList oldFailure{u"verify(connect)[34] <describe>"_s, u"=== CONNECT FAIL: real tunnel not confirmed :: <describe>"_s};
    // A silent server fails at round 15 after 15 pauses. A late handshake is accepted at round 12.
    // A missing /health or a "unknown" verdict falls back to 35 pauses and oldFailure.
    const std::vector<Case> cases{
        {"a silent server is not confirmed 15 s after its tunnel came up",
         {healthReply("null")},
         notConfirmed,
         16,
         15,
         {u"verify(connect)[15] <describe>"_s, u"=== CONNECT FAIL: no handshake within 15 s of the tunnel's start :: <describe>"_s}},
        {"a handshake 12 s late is kept",
         lateHandshake,
         std::nullopt,
         13,
         12,
         {u"verify(connect)[12] <describe>"_s, u"verify(connect) handshake seen by the service age=1s"_s, u"=== CONNECT OK ==="_s}},
        {"an older service without /health: the 35 rounds decide",
         {httpReply("404 Not Found", R"({"ok":false,"message":"not found"})")},
         notConfirmed,
         36,
         35,
         oldFailure},
        {"a service that cannot read the tunnel: the 35 rounds decide",
         {httpReply("200 OK", R"({"ok":true,"verdict":"unknown","handshakeAgeSeconds":null,"rxStalledSeconds":0,"rxBytes":0,"txBytes":0,)"
                              R"("networkChanges":0})")},
         notConfirmed,
         36,
         35,
         oldFailure},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(drive.native(u"C:\\ProgramData\\Corlix\\backend.log"_s));
        // The runner, clock waits and log are all reset, so each case counts only its own
        // commands, pauses and lines.
        runner.clear();
        machine.clock->waits.clear();
        // The service is Running on the second query, so the status checks and pauses counted
        // below all come after the tunnel came up.
        machine.queryex = {Service::Missing, Service::Running};
        machine.handshakeFromDump = -1;
        test::ScriptedLocalService service(kPingOk);
        service.answer("/connect", kConnectOk);
        service.answerInTurn("/health", c.health);
        ASSERT_TRUE(service.listening);
        QList<qint64> told;
        // Records the seconds already waited each time the backend reports progress. The check at
        // the end expects 0, 1, … up to pauses − 1.
        const HandshakeWait tell = [&](std::chrono::seconds waited) { told << waited.count(); };
        const VpnBackendResult result = test::await(backend.connect(kManaged, tell));
        EXPECT_EQ(result.message, c.message);
        // The extra 1 is the status check made before the install.
        EXPECT_EQ(machine.commands().count(u"<status>"_s), 1 + c.statusChecks);
        const QStringList log = test::backendLogLines();
        EXPECT_EQ(log.mid(log.size() - c.tail.size()), c.tail);
        // The line saying the service cannot read the tunnel is expected exactly once in the two
        // fallback cases, and never otherwise.
        EXPECT_EQ(log.count(unavailableLine), c.tail == oldFailure ? 1 : 0);
        EXPECT_EQ(machine.clock->waits, QList<std::chrono::milliseconds>(c.pauses, 1000ms));
        QList<qint64> seconds;
        for (int second = 0; second < c.pauses; ++second) seconds << second;
        EXPECT_EQ(told, seconds);
    }
}

// A handshake that came while the tunnel service was still starting belongs to this tunnel:
// its age, which grows with every round, must not run the 15 s deadline out.
TEST_F(ThroughServiceTest, AHandshakeFromTheServiceStartIsKept) {
    // One Missing, twelve Stopped, then Running: the tunnel takes several rounds to start.
    machine.queryex = QList<Service>{Service::Missing} + QList<Service>(12, Service::Stopped) + QList<Service>{Service::Running};
    machine.handshakeFromDump = -1;
    test::ScriptedLocalService service(kPingOk);
    service.answer("/connect", kConnectOk);
    QList<QByteArray> ageing;
    // The replied ages grow by one per reply: 4, 5, 6 and so on.
    for (int round = 0; round < 20; ++round) ageing << healthReply(QByteArray::number(4 + round).constData());
    service.answerInTurn("/health", ageing);
    ASSERT_TRUE(service.listening);
    // An empty HandshakeWait is passed, so no progress is reported here.
    const VpnBackendResult result = test::await(backend.connect(kManaged, {}));
    EXPECT_EQ(result.message, std::nullopt);
    // The log keeps age=4s, the first reading, so the handshake is accepted by the age it had when
    // first seen.
    EXPECT_EQ(test::backendLogLines().mid(test::backendLogLines().size() - 2),
              (QStringList{u"verify(connect) handshake seen by the service age=4s"_s, u"=== CONNECT OK ==="_s}));
}

// Without elevation the start type is the service's task; the user hears why it failed.
TEST_F(ThroughServiceTest, StartTypeThroughTheService) {
    test::ScriptedLocalService service(kPingOk);
    service.answer("/start-type/automatic", httpReply("200 OK", R"({"ok":true,"exitCode":0,"message":"start type task accepted"})"));
    service.answer("/start-type/demand",
                   httpReply("500 Internal Server Error", R"({"ok":false,"exitCode":1,"message":"start type task failed"})"));
    ASSERT_TRUE(service.listening);

    EXPECT_TRUE(test::await(backend.keepTunnelAcrossRestarts(true)).ok);
    // A refused start type gives the user its own message rather than kUnreachable.
    EXPECT_EQ(test::await(backend.keepTunnelAcrossRestarts(false)).message, u"Служба туннеля не приняла новый тип запуска."_s);
    // Without the token the third request is never sent.
    QFile::remove(drive.native(kTokenFile));
    EXPECT_EQ(test::await(backend.keepTunnelAcrossRestarts(true)).message, kUnreachable);

    // Only two requests reach the service. The third call stops at the missing token.
    EXPECT_EQ(service.requestLines(), (QList<QByteArray>{"POST /start-type/automatic", "POST /start-type/demand"}));
    // Each of the three calls checks groups once and runs no other command.
    EXPECT_EQ(machine.commands(), (QStringList{u"whoami /groups"_s, u"whoami /groups"_s, u"whoami /groups"_s}));
    const QStringList log = test::backendLogLines();
    EXPECT_EQ(log.mid(0, 6), (QStringList{u"=== START TYPE requested type=auto ==="_s, u"isAdmin=false"_s,
                                          u"native service start type auto ok=true http=200 exit=0 msg=start type task accepted"_s,
                                          u"=== START TYPE requested type=demand ==="_s, u"isAdmin=false"_s,
                                          u"native service start type demand ok=false http=500 exit=1 msg=start type task failed"_s}));
}

}  // namespace
}  // namespace vantrel
