// The Windows host, VantrelService.exe, under Wine: the suites the Linux host passes
// (service_protocol_cases.cpp, service_attack_cases.cpp) held against it unchanged, and what
// only the Windows host has: the service control manager, the command line it gives
// PowerShell, its task runner's outcomes and time-out, the tunnel service's state and the
// health answer of a tunnel service whose counters cannot be read.

#include "tests/integration/wine/wine_service_host.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace vantrel::test::wine {

using namespace Qt::StringLiterals;
namespace {

INSTANTIATE_TEST_SUITE_P(WineHost, ServiceSocketTest, ::testing::Values(kWineServiceHost));
INSTANTIATE_TEST_SUITE_P(WineHost, ServiceUnderAttackTest, ::testing::Values(kWineServiceHost));
INSTANTIATE_TEST_SUITE_P(WineHost, ServiceBindTest, ::testing::Values(kWineServiceHost));

class WineServiceTest : public RunningServiceTest {
protected:
    WineServiceHost &wineHost() const { return static_cast<WineServiceHost &>(host()); }
};
INSTANTIATE_TEST_SUITE_P(WineHost, WineServiceTest, ::testing::Values(kWineServiceHost));

// The service's program and task runner without a started service.
class WineServiceProgramTest : public ServiceHostTest {};
INSTANTIATE_TEST_SUITE_P(WineHost, WineServiceProgramTest, ::testing::Values(kWineServiceHost));

const QString kTunnelService = u"WireGuardTunnel$CorlixDev1"_s;

QString stateLine(const ServiceState &state) {
    return state.line.section(u' ', 1);  // without the time
}

TEST_P(WineServiceTest, PowerShellGetsTheQuotedScriptAndTheAction) {
    EXPECT_EQ(host().exchangeAs(Asker::Administrator, kConnectRequest), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
    EXPECT_EQ(host().exchangeAs(Asker::Administrator, withToken("POST /disconnect HTTP/1.1", kToken)),
              replyOf(200, "OK", taskBody(true, 0, "disconnect task accepted")));
    const QString head =
        uR"("C:\windows\System32\WindowsPowerShell\v1.0\powershell.exe" -NoProfile -ExecutionPolicy RemoteSigned )"
        R"(-File "C:\Program Files\Vantrel\tools\vantrel_vpn_task.ps1" -Action )"_s;
    EXPECT_EQ(wineHost().taskCommandLines(), QStringList({head + u"Connect"_s, head + u"Disconnect"_s}));
}

TEST_P(WineServiceTest, NonAsciiScriptPathReachesPowerShellAndTheLogIntact) {
    const QString script = u"C:\\ProgramData\\Задачи Vantrel\\задача.ps1"_s;
    host().writeFile(script, "# task\n");
    host().stop();
    ASSERT_TRUE(host().start(script));
    EXPECT_EQ(host().exchangeAs(Asker::Administrator, kConnectRequest), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
    EXPECT_EQ(wineHost().taskCommandLines(),
              QStringList{uR"("C:\windows\System32\WindowsPowerShell\v1.0\powershell.exe" -NoProfile -ExecutionPolicy )"
                          R"(RemoteSigned -File "C:\ProgramData\Задачи Vantrel\задача.ps1" -Action Connect)"_s});
    EXPECT_TRUE(host().serviceLog().contains(u"service listening on 127.0.0.1:48737 task="_s + script + u"\r\n"_s));
}

TEST_P(WineServiceTest, ServiceManagerSeesRunningThenStopPendingDuringATaskThenStopped) {
    const QList<ServiceState> running = controlService(u"query"_s);
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(stateLine(running.first()), u"running exit=0 checkpoint=0 wait=0"_s);

    host().setTaskDelaySeconds(30);
    auto pending = std::async(std::launch::async, [this] { return host().exchangeAs(Asker::Administrator, kConnectRequest, 15000); });
    ASSERT_TRUE(host().waitForServiceLog(u"running task action Connect"_s, 5000));
    EXPECT_EQ(host().stop(), 0);
    const QList<ServiceState> &states = wineHost().stopStates();
    ASSERT_GE(states.size(), 2);
    EXPECT_EQ(states.first().state, u"stop_pending"_s);
    EXPECT_TRUE(states.first().line.endsWith(u" wait=3000"_s)) << states.first().line.toStdString();
    EXPECT_LT(states.first().atMs, 1000);
    // The listener, still inside the task, gets 5 s; then the service reports stopped.
    EXPECT_EQ(stateLine(states.last()), u"stopped exit=0 checkpoint=0 wait=0"_s);
    EXPECT_GE(states.last().atMs, 4500);
    EXPECT_LT(states.last().atMs, 6500);
    EXPECT_EQ(pending.get(), QByteArray());
}

TEST_P(WineServiceTest, StatusNamesTheStateOfTheTunnelServiceAsTheManagerReportsIt) {
    const auto status = [] { return exchange(kStatusRequest); };
    EXPECT_EQ(status(), replyOf(200, "OK", statusBody("missing")));
    // A second copy of the service program stands in for the tunnel service: it runs (its
    // listener finds the port taken), which is all the manager reports.
    ASSERT_EQ(run({u"sc"_s, u"create"_s, kTunnelService, u"binPath="_s, u'"' + kServiceProgram + u'"'}), 0);
    EXPECT_EQ(status(), replyOf(200, "OK", statusBody("stopped")));
    ASSERT_EQ(controlService(u"start"_s, kTunnelService).last().state, u"running"_s);
    EXPECT_EQ(status(), replyOf(200, "OK", statusBody("running")));
    ASSERT_EQ(controlService(u"stop"_s, kTunnelService).last().state, u"stopped"_s);
    ASSERT_EQ(run({u"sc"_s, u"delete"_s, kTunnelService}), 0);
    EXPECT_EQ(status(), replyOf(200, "OK", statusBody("missing")));
}

TEST_P(WineServiceTest, HealthIsUnknownWhileTheTunnelServiceRunsWithoutItsPipe) {
    const QByteArray health = withToken("GET /health HTTP/1.1", kToken);
    const auto verdict = [&] { return QJsonDocument::fromJson(exchange(health).split('\n').last()).object()[u"verdict"_s].toString(); };
    ASSERT_EQ(run({u"sc"_s, u"create"_s, kTunnelService, u"binPath="_s, u'"' + kServiceProgram + u'"'}), 0);
    ASSERT_EQ(controlService(u"start"_s, kTunnelService).last().state, u"running"_s);
    EXPECT_EQ(verdict(), u"unknown"_s);  // as on WireGuardNT, which has no pipe
    ASSERT_EQ(controlService(u"stop"_s, kTunnelService).last().state, u"stopped"_s);
    ASSERT_EQ(run({u"sc"_s, u"delete"_s, kTunnelService}), 0);
    EXPECT_EQ(verdict(), u"no_tunnel"_s);
}

TEST_P(WineServiceProgramTest, StartedFromAConsoleItLogsTheDispatcherFailureAndExitsWithOne) {
    EXPECT_EQ(run({kServiceProgram}), 1);
    // 1063: the program was not started by the service control manager.
    EXPECT_EQ(host().serviceLog().section(u"] "_s, 1), u"service StartServiceCtrlDispatcher failed err=1063\r\n"_s);
}

// task_run_probe.exe runs the service's task runner with a time-out of the test's choosing.
QStringList runTask(const QString &script, int timeoutMs, const QString &action = u"Connect"_s) {
    return runProbe(u"task_run_probe.exe"_s, {script, action, QString::number(timeoutMs)});
}

TEST_P(WineServiceProgramTest, TaskRunnerOutcomes) {
    const QString powerShell = host().nativePath(powerShellFile(u"powershell.exe"_s));
    struct Case {
        const char *name;
        QString script;
        std::function<void()> arrange;
        QStringList lines;
    };
    const std::vector<Case> cases{
        {"exit code passed through",
         kDefaultTaskScript,
         [&] { host().setTaskExitCode(7); },
         {"running task action Connect", "task action Connect exit=7", "exit=7"}},
        {"exit code above 255",
         kDefaultTaskScript,
         [&] { host().setTaskExitCode(1234); },
         {"running task action Connect", "task action Connect exit=1234", "exit=1234"}},
        {"exit code of a crash, negative as a signed number",
         kDefaultTaskScript,
         [&] { host().setTaskExitCode(-1073741819); },
         {"running task action Connect", "task action Connect exit=-1073741819", "exit=-1073741819"}},
        {"script missing", u"C:\\vantrel-test\\absent.ps1"_s, [] {}, {"task script missing: C:\\vantrel-test\\absent.ps1", "exit=3"}},
        {"script is a directory", u"C:\\ProgramData"_s, [] {}, {"task script missing: C:\\ProgramData", "exit=3"}},
        {"no script path", QString(), [] {}, {"task script missing: ", "exit=3"}},
        {"PowerShell missing: the process cannot be created",
         kDefaultTaskScript,
         [&] { ASSERT_TRUE(QFile::rename(powerShell, powerShell + u".away"_s)); },
         {"running task action Connect", "CreateProcess failed err=2", "exit=1002"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host().setTaskExitCode(0);
        c.arrange();
        EXPECT_EQ(runTask(c.script, 20000), c.lines);
    }
    QFile::rename(powerShell + u".away"_s, powerShell);
}

TEST_P(WineServiceProgramTest, TimeOutEndsTheTaskAndWhatItStarted) {
    host().writeFile(powerShellFile(u"spawn_child"_s), {});
    host().setTaskDelaySeconds(2);
    // Tasks of earlier tests that outlived their service end meanwhile; they ran Connect.
    const auto taskEnded = [this] {
        return fileText(host().nativePath(powerShellFile(u"ended.txt"_s))).contains(u"-Action Disconnect\n"_s);
    };
    const auto childEnded = [this] { return QFile::exists(host().nativePath(powerShellFile(u"child_ended.txt"_s))); };
    struct Case {
        const char *name;
        int timeoutMs;
        QStringList lines;
        bool ended;  // by themselves, or ended by the time-out
    };
    const std::vector<Case> cases{
        {"within its time the task and its child end by themselves",
         20000,
         {"running task action Disconnect", "task action Disconnect exit=0", "exit=0"},
         true},
        {"past its time both are ended",
         500,
         {"running task action Disconnect", "task action timed out", "task action Disconnect exit=124", "exit=124"},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host().removeFile(powerShellFile(u"ended.txt"_s));
        host().removeFile(powerShellFile(u"child_ended.txt"_s));
        EXPECT_EQ(runTask(kDefaultTaskScript, c.timeoutMs, u"Disconnect"_s), c.lines);
        if (c.ended) {
            // Under load Wine may start the child well after the task: wait for both to finish,
            // so that a late child cannot write into the next case either.
            const QDeadlineTimer deadline(30000);
            while (!(taskEnded() && childEnded()) && !deadline.hasExpired()) QThread::msleep(50);
            EXPECT_TRUE(taskEnded());
            EXPECT_TRUE(childEnded());
        } else {
            // Had either survived, it would have written within its 2 s: give them twice that.
            // (No limit on the call itself: under load Wine alone may take longer to start.)
            QThread::msleep(4000);
            EXPECT_FALSE(taskEnded());
            EXPECT_FALSE(childEnded());
        }
    }
}

}  // namespace
}  // namespace vantrel::test::wine
