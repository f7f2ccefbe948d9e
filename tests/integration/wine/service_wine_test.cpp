// The Windows host, VantrelService.exe, under Wine: the suites the Linux host passes
// (service_protocol_cases.cpp, service_attack_cases.cpp) held against it unchanged, and what
// only the Windows host has: the service control manager, the command line it gives
// PowerShell, its task runner's outcomes and time-out, the tunnel service's state.

#include "tests/integration/wine/wine_service_host.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace vantrel::test::wine {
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

const QString kTunnelService = QStringLiteral("WireGuardTunnel$CorlixDev1");

QString stateLine(const ServiceState &state) {
    return state.line.section(QLatin1Char(' '), 1);  // without the time
}

TEST_P(WineServiceTest, PowerShellGetsTheQuotedScriptAndTheAction) {
    EXPECT_EQ(exchange(kConnectRequest), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
    EXPECT_EQ(exchange(withToken("POST /disconnect HTTP/1.1", kToken)), replyOf(200, "OK", taskBody(true, 0, "disconnect task accepted")));
    const QString head =
        QStringLiteral(R"("C:\windows\System32\WindowsPowerShell\v1.0\powershell.exe" -NoProfile -ExecutionPolicy RemoteSigned )"
                       R"(-File "C:\Program Files\Vantrel\tools\vantrel_vpn_task.ps1" -Action )");
    EXPECT_EQ(wineHost().taskCommandLines(), QStringList({head + QStringLiteral("Connect"), head + QStringLiteral("Disconnect")}));
}

TEST_P(WineServiceTest, NonAsciiScriptPathReachesPowerShellAndTheLogIntact) {
    const QString script = QStringLiteral("C:\\ProgramData\\Задачи Vantrel\\задача.ps1");
    host().writeFile(script, "# task\n");
    host().stop();
    ASSERT_TRUE(host().start(script));
    EXPECT_EQ(exchange(kConnectRequest), replyOf(200, "OK", taskBody(true, 0, "connect task accepted")));
    EXPECT_EQ(wineHost().taskCommandLines(),
              QStringList{QStringLiteral(R"("C:\windows\System32\WindowsPowerShell\v1.0\powershell.exe" -NoProfile -ExecutionPolicy )"
                                         R"(RemoteSigned -File "C:\ProgramData\Задачи Vantrel\задача.ps1" -Action Connect)")});
    EXPECT_TRUE(
        host().serviceLog().contains(QStringLiteral("service listening on 127.0.0.1:48737 task=") + script + QStringLiteral("\r\n")));
}

TEST_P(WineServiceTest, ServiceManagerSeesRunningThenStopPendingDuringATaskThenStopped) {
    const QList<ServiceState> running = controlService(QStringLiteral("query"));
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(stateLine(running.first()), QStringLiteral("running exit=0 checkpoint=0 wait=0"));

    host().setTaskDelaySeconds(30);
    auto pending = std::async(std::launch::async, [] { return exchange(kConnectRequest, 15000); });
    ASSERT_TRUE(host().waitForServiceLog(QStringLiteral("running task action Connect"), 5000));
    EXPECT_EQ(host().stop(), 0);
    const QList<ServiceState> &states = wineHost().stopStates();
    ASSERT_GE(states.size(), 2);
    EXPECT_EQ(states.first().state, QStringLiteral("stop_pending"));
    EXPECT_TRUE(states.first().line.endsWith(QStringLiteral(" wait=3000"))) << states.first().line.toStdString();
    EXPECT_LT(states.first().atMs, 1000);
    // The listener, still inside the task, gets 5 s; then the service reports stopped.
    EXPECT_EQ(stateLine(states.last()), QStringLiteral("stopped exit=0 checkpoint=0 wait=0"));
    EXPECT_GE(states.last().atMs, 4500);
    EXPECT_LT(states.last().atMs, 6500);
    EXPECT_EQ(pending.get(), QByteArray());
}

TEST_P(WineServiceTest, StatusNamesTheStateOfTheTunnelServiceAsTheManagerReportsIt) {
    const auto status = [] { return exchange(kStatusRequest); };
    EXPECT_EQ(status(), replyOf(200, "OK", statusBody("missing")));
    // A second copy of the service program stands in for the tunnel service: it runs (its
    // listener finds the port taken), which is all the manager reports.
    ASSERT_EQ(run({QStringLiteral("sc"), QStringLiteral("create"), kTunnelService, QStringLiteral("binPath="),
                   QLatin1Char('"') + kServiceProgram + QLatin1Char('"')}),
              0);
    EXPECT_EQ(status(), replyOf(200, "OK", statusBody("stopped")));
    ASSERT_EQ(controlService(QStringLiteral("start"), kTunnelService).last().state, QStringLiteral("running"));
    EXPECT_EQ(status(), replyOf(200, "OK", statusBody("running")));
    ASSERT_EQ(controlService(QStringLiteral("stop"), kTunnelService).last().state, QStringLiteral("stopped"));
    ASSERT_EQ(run({QStringLiteral("sc"), QStringLiteral("delete"), kTunnelService}), 0);
    EXPECT_EQ(status(), replyOf(200, "OK", statusBody("missing")));
}

TEST_P(WineServiceProgramTest, StartedFromAConsoleItLogsTheDispatcherFailureAndExitsWithOne) {
    EXPECT_EQ(run({kServiceProgram}), 1);
    // 1063: the program was not started by the service control manager.
    EXPECT_EQ(host().serviceLog().section(QStringLiteral("] "), 1),
              QStringLiteral("service StartServiceCtrlDispatcher failed err=1063\r\n"));
}

// task_run_probe.exe runs the service's task runner with a time-out of the test's choosing.
QStringList runTask(const QString &script, int timeoutMs, const QString &action = QStringLiteral("Connect")) {
    return runProbe(QStringLiteral("task_run_probe.exe"), {script, action, QString::number(timeoutMs)});
}

TEST_P(WineServiceProgramTest, TaskRunnerOutcomes) {
    const QString powerShell = host().nativePath(powerShellFile(QStringLiteral("powershell.exe")));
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
        {"script missing",
         QStringLiteral("C:\\vantrel-test\\absent.ps1"),
         [] {},
         {"task script missing: C:\\vantrel-test\\absent.ps1", "exit=3"}},
        {"script is a directory", QStringLiteral("C:\\ProgramData"), [] {}, {"task script missing: C:\\ProgramData", "exit=3"}},
        {"no script path", QString(), [] {}, {"task script missing: ", "exit=3"}},
        {"PowerShell missing: the process cannot be created",
         kDefaultTaskScript,
         [&] { ASSERT_TRUE(QFile::rename(powerShell, powerShell + QStringLiteral(".away"))); },
         {"running task action Connect", "CreateProcess failed err=2", "exit=1002"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host().setTaskExitCode(0);
        c.arrange();
        EXPECT_EQ(runTask(c.script, 20000), c.lines);
    }
    QFile::rename(powerShell + QStringLiteral(".away"), powerShell);
}

TEST_P(WineServiceProgramTest, TimeOutEndsTheTaskAndWhatItStarted) {
    host().writeFile(powerShellFile(QStringLiteral("spawn_child")), {});
    host().setTaskDelaySeconds(2);
    // Tasks of earlier tests that outlived their service end meanwhile; they ran Connect.
    const auto taskEnded = [this] {
        return fileText(host().nativePath(powerShellFile(QStringLiteral("ended.txt")))).contains(QStringLiteral("-Action Disconnect\n"));
    };
    const auto childEnded = [this] { return QFile::exists(host().nativePath(powerShellFile(QStringLiteral("child_ended.txt")))); };
    struct Case {
        const char *name;
        int timeoutMs;
        QStringList lines;
        bool ended;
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
        host().removeFile(powerShellFile(QStringLiteral("ended.txt")));
        host().removeFile(powerShellFile(QStringLiteral("child_ended.txt")));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(runTask(kDefaultTaskScript, c.timeoutMs, QStringLiteral("Disconnect")), c.lines);
        if (!c.ended) {
            EXPECT_LT(timer.elapsed(), 1900);
        }
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 3000 - timer.elapsed())));
        EXPECT_EQ(taskEnded(), c.ended);
        EXPECT_EQ(childEnded(), c.ended);
    }
}

}  // namespace
}  // namespace vantrel::test::wine
