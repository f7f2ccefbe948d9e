// The tunnel service control run directly (the app elevated) against a scripted machine:
// every command in order, every backend.log line, every deliberate wait and the message.

#include "app/backend/wireguard_windows_backend.h"
#include "app/backend/backend_log.h"

#include "tests/support/await.h"
#include "tests/support/scripted_tunnel_machine.h"
#include "tests/support/temp_drive.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Service = test::ScriptedTunnelMachine::Service;
using Waits = QList<std::chrono::milliseconds>;

// The managed configuration path. connect() is handed ignored.conf below, yet the backend reads
// and reports this path, as configPath() shows.
const QString kManaged = u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;
const QString kExe = u"C:\\Program Files\\WireGuard\\wireguard.exe"_s;
// Connect first clears attributes and sets ACLs, on the directory and then on the configuration
// file. When the file is absent, only the two directory commands run.
const QStringList kPrepare{
    u"attrib -H -S -R C:\\ProgramData\\Corlix"_s,
    u"icacls C:\\ProgramData\\Corlix /inheritance:e /grant:r *S-1-5-11:(CI)(RX,WD,AD) *S-1-3-0:(OI)(CI)(IO)F *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F"_s,
    u"attrib -H -S -R C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s,
    u"icacls C:\\ProgramData\\Corlix\\CorlixDev1.conf /inheritance:r /grant:r *S-1-3-4:F *S-1-5-18:F *S-1-5-32-544:F /remove:g *S-1-5-11"_s,
};
// Status query of the tunnel service, whose name is WireGuardTunnel$ followed by the tunnel name.
const QString kQueryex = u"sc queryex WireGuardTunnel$CorlixDev1"_s;
const QString kInstall = kExe + u" /installtunnelservice C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;
const QString kUninstall = kExe + u" /uninstalltunnelservice CorlixDev1"_s;
// kAdapterGone is the reading that lets the adapter cleanup settle. The log flattens each reading
// onto one line with ' | ' between its parts.
const QString kAdapterUp = u"adapter=Up\r\nroute=present\r\nip=present"_s;
const QString kAdapterGone = u"adapter=missing\r\nroute=missing\r\nip=missing"_s;

// An unreadable fixture yields an empty string instead of failing, and then shows up as a mismatch
// in the expected log text.
QString fixture(const QString &name) {
    QFile file(u"" VANTREL_FIXTURES_DIR "/backend/"_s + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// How the log shows an sc answer of the scripted machine.
QString scLine(const QString &prefix, Service service) {
    // Missing maps to exit code 1060 with its own fixture. Running uses the queryex fixture and
    // every other state the stopped one, flattened the way the backend flattens real output.
    if (service == Service::Missing) return prefix + u" ec=1060 :: "_s + flattenBackendOutput(fixture(u"sc_query_missing.txt"_s));
    const QString file = service == Service::Running ? u"sc_queryex_running.txt"_s : u"sc_query_stopped.txt"_s;
    return prefix + u" ec=0 :: "_s + flattenBackendOutput(fixture(file));
}

QStringList repeated(const QString &line, int times) {
    QStringList lines;
    for (int i = 0; i < times; ++i) lines << line;
    return lines;
}

Waits waitsOf(std::chrono::milliseconds wait, int times) {
    Waits waits;
    for (int i = 0; i < times; ++i) waits << wait;
    return waits;
}

// The four lines every connect logs before its first check.
QStringList connectStart() {
    return {u"=== CONNECT requested ==="_s, u"service=WireGuardTunnel$CorlixDev1"_s, u"exe="_s + kExe, u"cfg="_s + kManaged};
}

// Members are built in declaration order: machine takes runner and backend takes machine.clock, so
// each must follow the one it uses. The clock records waits instead of sleeping, which lets the
// tests compare them.
class ElevatedBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive.writeFile(kManaged, "[Interface]\r\nPrivateKey = a\r\n[Peer]\r\nEndpoint = 192.0.2.10:51820\r\nAllowedIPs = 0.0.0.0/0\r\n");
    }

    // await blocks until the backend's asynchronous result is ready.
    VpnBackendResult connect() { return test::await(backend.connect(u"ignored.conf"_s)); }
    VpnBackendResult disconnect() { return test::await(backend.disconnect()); }

    test::TempDrive drive;
    test::ScriptedProcessRunner runner;
    test::ScriptedTunnelMachine machine{runner};
    WireGuardWindowsBackend backend{u"CorlixDev1"_s, kExe, machine.clock};
};

TEST(BackendLogTest, LinesOfCommandsAndReplies) {
    // A command line logs its exit code after ec= and then its output and error text flattened
    // onto one line, with '|' where line breaks were. A command with no output leaves the text
    // after '::' empty.
    EXPECT_EQ(commandLogText(u"sc start"_s, ProcessResult::exited(5, u"\r\n[SC] failed\r\nline two\r\n"_s, u" err\n"_s)),
              u"sc start ec=5 :: [SC] failed  | line two  |  |  err"_s);
    EXPECT_EQ(commandLogText(u"wireguard install"_s, ProcessResult::exited(0)), u"wireguard install ec=0 :: "_s);
    // A default reply logs ok=false and http=0. A Task reply also logs its exit code, or null when
    // it has none, while a Ping reply leaves exit out.
    internal::VantrelSystemServiceResponse reply;
    EXPECT_EQ(replyLogText(u"native service ping"_s, reply, ReplyKind::Ping), u"native service ping ok=false http=0 msg="_s);
    EXPECT_EQ(replyLogText(u"native service connect"_s, reply, ReplyKind::Task),
              u"native service connect ok=false http=0 exit=null msg="_s);
    reply = {true, 200, 0, u"connect task accepted"_s, std::nullopt, false};
    EXPECT_EQ(replyLogText(u"native service connect"_s, reply, ReplyKind::Task),
              u"native service connect ok=true http=200 exit=0 msg=connect task accepted"_s);
}

TEST_F(ElevatedBackendTest, MissingConfigurationOnlyPreparesTheDirectory) {
    QFile::remove(drive.native(kManaged));
    const VpnBackendResult result = connect();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, u"Config not found: C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s);
    // The file check comes right after the directory preparation, so the two file commands, the
    // status check and every sc call are skipped.
    EXPECT_EQ(machine.commands(), kPrepare.mid(0, 2));
    EXPECT_EQ(test::backendLogLines(), connectStart() << u"ERROR: configPath does not exist"_s);
    EXPECT_EQ(backend.configPath(), kManaged);
}

// The preflight status check finds another tunnel service and adapter before any sc query runs.
// The message and the log line list them sorted and comma-joined.
TEST_F(ElevatedBackendTest, AnotherVpnStopsTheConnectAtThePreflight) {
    machine.statusService = Service::Missing;
    machine.otherServices = QStringList{u"service:WireGuardTunnel$Home"_s};
    machine.otherAdapters = QStringList{u"adapter:AmneziaVPN"_s};
    const VpnBackendResult result = connect();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
              u"Другой VPN уже активен: adapter:AmneziaVPN, service:WireGuardTunnel$Home. Vantrel не будет включаться "
              "поверх него, чтобы не сломать сеть. Отключи Amnezia/WARP/другой VPN и попробуй снова."_s);
    EXPECT_EQ(machine.commands(), QStringList(kPrepare) << u"<status>"_s);
    EXPECT_EQ(test::backendLogLines(),
              connectStart() << u"preflight(connect) <describe>"_s
                             << u"=== CONNECT BLOCKED: competing VPN active :: adapter:AmneziaVPN, service:WireGuardTunnel$Home"_s);
}

TEST_F(ElevatedBackendTest, InstallsStartsAndConfirmsAFreshTunnel) {
    // The initial query finds no service; the connect polls then see STOPPED once and RUNNING
    // next.
    machine.queryex = {Service::Missing, Service::Stopped, Service::Running};
    // The adapter cleanup reads three states, and the third one, gone, settles it.
    machine.adapterStates = QStringList{kAdapterUp, kAdapterUp, kAdapterGone};
    machine.handshakeFromDump = 2;  // the preflight and the first verification see none
    const VpnBackendResult result = connect();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, std::nullopt);
    EXPECT_EQ(machine.commands(), QStringList(kPrepare)
                                      << u"<status>"_s << kQueryex << u"whoami /groups"_s << repeated(u"<adapter-state>"_s, 3) << kInstall
                                      << u"sc config WireGuardTunnel$CorlixDev1 start= demand"_s << u"sc start WireGuardTunnel$CorlixDev1"_s
                                      << kQueryex << kQueryex << u"<status>"_s << u"<status>"_s);
    EXPECT_EQ(test::backendLogLines(),
              connectStart()
                  << u"preflight(connect) <describe>"_s << scLine(u"queryex(initial)"_s, Service::Missing) << u"isAdmin=true"_s
                  << u"adapter cleanup before install ec=0 :: adapter cleanup skipped; WireGuard service owns teardown; elevated=true"_s
                  << u"adapter-state[0] adapter=Up  | route=present  | ip=present"_s
                  << u"adapter-state[1] adapter=Up  | route=present  | ip=present"_s
                  << u"adapter-state[2] adapter=missing  | route=missing  | ip=missing"_s
                  << u"adapter cleanup before install settled=true"_s << u"wireguard install ec=0 :: "_s << u"sc config demand ec=0 :: "_s
                  << u"sc start ec=0 :: "_s << scLine(u"queryex(connect)[0]"_s, Service::Stopped)
                  << scLine(u"queryex(connect)[1]"_s, Service::Running)
                  << u"verify(connect)[0] <describe>"_s
                  // No VantrelService beside an elevated app here: the status checks decide alone.
                  << u"verify(connect) the service's tunnel reading is unavailable; the status checks decide"_s
                  << u"verify(connect)[1] <describe>"_s << u"=== CONNECT OK ==="_s);
    // Two 350 ms waits fall between the three adapter checks, one 250 ms wait follows the STOPPED
    // poll, and one 1000 ms wait follows the verification that saw no handshake. A loop adds no
    // wait after the read that passes.
    EXPECT_EQ(machine.clock->waits, (Waits{350ms, 350ms, 250ms, 1000ms}));
    EXPECT_TRUE(test::await(backend.isConnected()));
}

TEST_F(ElevatedBackendTest, AnExistingTunnelServiceIsStoppedAndRemovedBeforeTheInstall) {
    machine.queryex = {Service::Running};
    // The initial query sees the service already running, which sends the connect through stop and
    // uninstall before the install.
    ASSERT_TRUE(connect().ok);
    const QStringList commands = machine.commands();
    const QStringList expected{kQueryex,   u"whoami /groups"_s,  u"sc stop WireGuardTunnel$CorlixDev1"_s,
                               kUninstall, u"<adapter-state>"_s, kInstall};
    // Index 5 skips the four preparation commands and the preflight status check.
    EXPECT_EQ(commands.mid(5, expected.size()), expected);
    // The adapter settles at its single check and the service and handshake pass at their first
    // reads, so the 700 ms pause of this path is the only wait.
    EXPECT_EQ(machine.clock->waits, Waits{700ms});
    const QStringList log = test::backendLogLines();
    // Index 7 skips the four start lines, the preflight, the initial queryex and isAdmin.
    EXPECT_EQ(
        log.mid(7, 3),
        (QStringList{u"sc stop before reinstall ec=0 :: "_s, u"wireguard uninstall before reinstall ec=0 :: "_s,
                     u"adapter cleanup before install ec=0 :: adapter cleanup skipped; WireGuard service owns teardown; elevated=true"_s}));
}

TEST_F(ElevatedBackendTest, ServiceThatNeverRunsIsUninstalledAgain) {
    machine.queryex = {Service::Missing, Service::Stopped};
    machine.adapterStates = QStringList{kAdapterUp};  // never settles: the connect goes on all the same
    const VpnBackendResult result = connect();
    EXPECT_EQ(result.message, u"VPN did not start (service not RUNNING). See backend.log"_s);
    const QStringList commands = machine.commands();
    // The cleanup gives up after 16 checks with 15 waits of 350 ms between them.
    EXPECT_EQ(commands.count(u"<adapter-state>"_s), 16);
    // One initial query plus 60 connect polls. Every poll that misses RUNNING is followed by a 250
    // ms wait, the last one included, so 60 polls give 60 waits.
    EXPECT_EQ(commands.count(kQueryex), 61);
    // The failed start ends with another admin check and the removal of the service it installed.
    EXPECT_EQ(commands.mid(commands.size() - 2), (QStringList{u"whoami /groups"_s, kUninstall}));
    EXPECT_EQ(machine.clock->waits, waitsOf(350ms, 15) + waitsOf(250ms, 60));
    const QStringList log = test::backendLogLines();
    EXPECT_TRUE(log.contains(u"adapter cleanup before install settled=false"_s));
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{scLine(u"queryex(connect)[59]"_s, Service::Stopped), u"=== CONNECT FAIL: not RUNNING after wait ==="_s,
                           u"wireguard uninstall after failed start ec=0 :: "_s}));
}

TEST_F(ElevatedBackendTest, RunningTunnelWithoutHandshakeIsLeftAsItIs) {
    machine.queryex = {Service::Missing, Service::Running};
    // -1 keeps a handshake from ever appearing in the dump.
    machine.handshakeFromDump = -1;
    const VpnBackendResult result = connect();
    EXPECT_EQ(result.message, u"VPN запустился, но подключение не подтвердилось. Открой диагностику и отправь отчёт в поддержку."_s);
    const QStringList commands = machine.commands();
    // One preflight, 35 verification reads each followed by a 1000 ms wait, and one more reading
    // for the failure line.
    EXPECT_EQ(commands.count(u"<status>"_s), 1 + 35 + 1);
    // A running tunnel without a handshake is neither stopped nor removed.
    EXPECT_EQ(commands.filter(u"uninstalltunnelservice"_s), QStringList());
    EXPECT_EQ(commands.filter(u"sc stop"_s), QStringList());
    EXPECT_EQ(machine.clock->waits, waitsOf(1000ms, 35));
    const QStringList log = test::backendLogLines();
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{u"verify(connect)[34] <describe>"_s, u"=== CONNECT FAIL: real tunnel not confirmed :: <describe>"_s}));
}

TEST_F(ElevatedBackendTest, UnexpectedErrorsBecomeTheErrorMessages) {
    // A runner of its own, so the failing rule comes before the machine's answers.
    test::ScriptedProcessRunner failing;
    // Returning nullopt hands every other command on to the scripted machine, so only sc queryex
    // and sc stop throw.
    failing.answerWith([](const ProcessRequest &request) -> std::optional<ProcessResult> {
        if (request.commandLine().startsWith(u"sc queryex"_s) || request.commandLine().startsWith(u"sc stop"_s))
            throw std::runtime_error("sc exploded");
        return std::nullopt;
    });
    test::ScriptedTunnelMachine scripted(failing);
    WireGuardWindowsBackend failingBackend(u"CorlixDev1"_s, kExe, scripted.clock);
    // Connect throws at its initial queryex and disconnect throws at sc stop. Each turns the
    // exception text into its message and logs it, and connect's log line is tagged with its
    // phase.
    EXPECT_EQ(test::await(failingBackend.connect(kManaged)).message, u"Connect error: sc exploded (see backend.log)"_s);
    EXPECT_EQ(test::await(failingBackend.disconnect()).message, u"Disconnect error: sc exploded (see backend.log)"_s);
    const QStringList log = test::backendLogLines();
    EXPECT_TRUE(log.contains(u"EXCEPTION(connect): sc exploded"_s));
    EXPECT_EQ(log.last(), u"EXCEPTION: sc exploded"_s);
}

TEST_F(ElevatedBackendTest, DisconnectWithoutTunnelServiceSucceedsAtTheFirstCheck) {
    // sc stop answers 1060 and the uninstall exits 1, yet the disconnect succeeds because the
    // checks that follow find neither a service nor an adapter.
    runner.answer(u"sc stop"_s, ProcessResult::exited(1060, fixture(u"sc_query_missing.txt"_s)));
    runner.answer(kExe, ProcessResult::exited(1, {}, u"Error: The specified service does not exist as an installed service.\r\n"_s));
    const VpnBackendResult result = disconnect();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(machine.commands(),
              (QStringList{u"whoami /groups"_s, u"sc stop WireGuardTunnel$CorlixDev1"_s, kUninstall, kQueryex, u"<adapter-state>"_s}));
    EXPECT_EQ(test::backendLogLines(),
              (QStringList{u"=== DISCONNECT requested ==="_s, u"service=WireGuardTunnel$CorlixDev1"_s, u"isAdmin=true"_s,
                           scLine(u"sc stop"_s, Service::Missing),
                           u"wireguard uninstall ec=1 :: Error: The specified service does not exist as an installed service."_s,
                           u"adapter cleanup ec=0 :: adapter cleanup skipped; WireGuard service owns teardown; elevated=true"_s,
                           scLine(u"queryex[0]"_s, Service::Missing), u"adapter-state[0] adapter=missing  | route=missing  | ip=missing"_s,
                           u"=== DISCONNECT OK ==="_s}));
    // The service query and the adapter check both pass at once, so nothing waits.
    EXPECT_TRUE(machine.clock->waits.isEmpty());
}

TEST_F(ElevatedBackendTest, AdapterStillUpAfterSixteenChecksFailsTheDisconnect) {
    machine.queryex = {Service::Stopped};
    // An adapter still up fails the disconnect even though the route and the address are gone.
    machine.adapterStates = QStringList{u"adapter=Up\r\nroute=missing\r\nip=missing"_s};
    const VpnBackendResult result = disconnect();
    EXPECT_EQ(
        result.message,
        u"CorlixDev1 всё ещё держит адаптер или маршрут после отключения. Закрой приложение, разреши UAC и повтори. См. backend.log."_s);
    EXPECT_EQ(machine.commands().count(u"<adapter-state>"_s), 16);
    // 16 checks with 15 waits of 350 ms between them, then failure.
    EXPECT_EQ(machine.clock->waits, waitsOf(350ms, 15));
    const QStringList log = test::backendLogLines();
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{u"adapter-state[15] adapter=Up  | route=missing  | ip=missing"_s,
                                                    u"=== DISCONNECT FAIL: adapter/default-route still present ==="_s}));
}

// A script that printed nothing (or only an error) says nothing about the adapter: only a
// read "adapter=" line can tell that it is gone.
TEST_F(ElevatedBackendTest, AnAdapterStateWithoutItsAdapterLineNeverCountsAsGone) {
    machine.queryex = {Service::Stopped};
    // The list's last entry answers every later check, so checks 1 to 15 read empty output, and
    // neither form holds an adapter= line.
    machine.adapterStates = QStringList{u"Get-NetAdapter : Access is denied."_s, QString()};
    const VpnBackendResult result = disconnect();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(machine.commands().count(u"<adapter-state>"_s), 16);
    const QStringList log = test::backendLogLines();
    EXPECT_TRUE(log.contains(u"adapter-state[0] Get-NetAdapter : Access is denied."_s)) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(u"adapter-state[15] "_s)) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.last(), u"=== DISCONNECT FAIL: adapter/default-route still present ==="_s);
}

TEST_F(ElevatedBackendTest, ServiceStillRunningAfterTheRetryFailsTheDisconnect) {
    // The service never stops: 40 polls after the first stop and uninstall, then a pid lookup and
    // a retried uninstall, then 20 more polls.
    machine.queryex = {Service::Running};
    const VpnBackendResult result = disconnect();
    EXPECT_EQ(result.message, u"Service still RUNNING after stop/uninstall retry. See backend.log"_s);
    const QStringList commands = machine.commands();
    // Index 3 skips whoami, sc stop and the first uninstall, and 40 skips the first round of
    // queryex polls. The retry reads the service pid and uninstalls again without killing the
    // process.
    EXPECT_EQ(commands.mid(3 + 40, 2), (QStringList{u"<service-pid>"_s, kUninstall}));
    EXPECT_EQ(commands.count(kQueryex), 60);
    // All 60 polls miss STOPPED, and each one is followed by 250 ms.
    EXPECT_EQ(machine.clock->waits, waitsOf(250ms, 60));
    // Both backend scripts run with the same switches, PowerShell started directly: the
    // command interpreter would cut a script at its first line break.
    for (const ProcessRequest &request : runner.requests()) {
        // Only requests that run PowerShell with an execution policy are checked.
        if (request.program != u"powershell"_s || !request.arguments.contains(u"-ExecutionPolicy"_s)) continue;
        EXPECT_EQ(request.arguments.mid(0, 4), (QStringList{u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"RemoteSigned"_s, u"-Command"_s}));
        EXPECT_FALSE(request.throughShell);
    }
    const QStringList log = test::backendLogLines();
    EXPECT_TRUE(log.contains(u"disconnect stalled, retrying WireGuard uninstall without taskkill"_s));
    EXPECT_TRUE(log.contains(u"service pid=4242; taskkill skipped by safety policy"_s));
    EXPECT_TRUE(log.contains(u"wireguard uninstall retry ec=0 :: "_s));
    EXPECT_TRUE(log.contains(scLine(u"queryex[19]"_s, Service::Running)));
    EXPECT_EQ(log.last(), u"=== DISCONNECT FAIL: still RUNNING after safe retry ==="_s);
}

TEST_F(ElevatedBackendTest, StalledDisconnectThatStopsOnTheRetrySucceeds) {
    // 40 RUNNING answers use up the first round; the 41st poll, the first after the retry, sees
    // the service stopped.
    machine.queryex = QList<Service>(40, Service::Running) << Service::Stopped;
    // An empty pid is logged as none.
    machine.servicePid = QString();
    EXPECT_TRUE(disconnect().ok);
    EXPECT_TRUE(test::backendLogLines().contains(u"service pid=none; taskkill skipped by safety policy"_s));
    // Only the 40 RUNNING polls wait; the stopped answer ends the loop.
    EXPECT_EQ(machine.clock->waits, waitsOf(250ms, 40));
}

// The start type straight through sc when elevated. A tunnel service that is not there has
// nothing to start on demand, but cannot be kept across a restart either.
TEST(ElevatedStartTypeTest, ScConfigWithTheStartTypeOfTheRow) {
    // keep selects start type auto, otherwise demand. Exit 1060 is accepted only with demand; any
    // other non-zero exit, or 1060 with auto, gives the refusal message.
    struct Case {
        const char *name;
        bool keep;
        int scExit;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"kept across restarts", true, 0, std::nullopt},
        {"on demand again", false, 0, std::nullopt},
        {"on demand with no tunnel service", false, 1060, std::nullopt},
        {"kept with no tunnel service", true, 1060, u"Служба туннеля не приняла новый тип запуска."_s},
        {"refused", false, 5, u"Служба туннеля не приняла новый тип запуска."_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A new drive, runner and machine for each row keep each row's commands and log to itself.
        test::TempDrive drive;
        drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);  // where backend.log goes
        test::ScriptedProcessRunner runner;
        test::ScriptedTunnelMachine machine{runner};
        // The scripted sc answer carries SUCCESS text on exit 0 and a FAILED line otherwise. The
        // log shows it after the exit code with its line break trimmed.
        runner.answer(u"sc config"_s, ProcessResult::exited(row.scExit, row.scExit == 0 ? u"[SC] ChangeServiceConfig SUCCESS\r\n"_s
                                                                                        : u"[SC] OpenService FAILED\r\n"_s));
        WireGuardWindowsBackend backend{u"CorlixDev1"_s, kExe, machine.clock};
        const QString type = row.keep ? u"auto"_s : u"demand"_s;

        const VpnBackendResult result = test::await(backend.keepTunnelAcrossRestarts(row.keep));

        EXPECT_EQ(result.ok, !row.message.has_value());
        EXPECT_EQ(result.message, row.message);
        EXPECT_EQ(machine.commands(), (QStringList{u"whoami /groups"_s, u"sc config WireGuardTunnel$CorlixDev1 start= "_s + type}));
        const QString answer = row.scExit == 0 ? u"[SC] ChangeServiceConfig SUCCESS"_s : u"[SC] OpenService FAILED"_s;
        EXPECT_EQ(test::backendLogLines(), (QStringList{u"=== START TYPE requested type="_s + type + u" ==="_s, u"isAdmin=true"_s,
                                                        u"sc config %1 ec=%2 :: %3"_s.arg(type).arg(row.scExit).arg(answer)}));
    }
}

}  // namespace
}  // namespace vantrel
