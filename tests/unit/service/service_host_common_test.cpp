// What both service hosts share besides the protocol: the task runner's exit-code contract
// and log lines, the log line format, the command line; and the token file as the Linux
// host reads it.

#include "service/linux/linux_caller.h"
#include "service/linux/linux_files.h"
#include "service/protocol/local_protocol.h"
#include "service/protocol/service_log.h"
#include "service/protocol/service_options.h"
#include "service/protocol/task_run.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <arpa/inet.h>

namespace vantrel::service {

using namespace Qt::StringLiterals;
namespace {

class FakeTaskProcess : public TaskProcess {
public:
    bool isFile = true;
    std::optional<unsigned long> startError;
    Wait outcome;
    std::vector<std::string> calls;

    bool scriptIsFile() const override { return isFile; }
    std::optional<unsigned long> start(const std::string &action) override {
        calls.push_back("start " + action);
        return startError;
    }
    Wait wait(int timeoutMs) override {
        calls.push_back("wait " + std::to_string(timeoutMs));
        return outcome;
    }
    void terminate() override { calls.push_back("terminate"); }
};

TEST(ServiceTaskRunTest, ExitCodesAndLogLinesFollowTheContract) {
    struct Case {
        std::string name;
        bool isFile;
        std::optional<unsigned long> startError;
        TaskProcess::Wait outcome;
        int expected;
        std::vector<std::string> calls;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases{
        {"script exit code passes through",
         true,
         std::nullopt,
         {false, 7},
         7,
         {"start Connect", "wait 500"},
         {"running task action Connect", "task action Connect exit=7"}},
        {"negative exit code",
         true,
         std::nullopt,
         {false, -5},
         -5,
         {"start Connect", "wait 500"},
         {"running task action Connect", "task action Connect exit=-5"}},
        {"script missing", false, std::nullopt, {}, 3, {}, {"task script missing: C:\\svc\\tools\\task.ps1"}},
        {"process not created", true, 2ul, {}, 1002, {"start Connect"}, {"running task action Connect", "CreateProcess failed err=2"}},
        {"error number above 1000",
         true,
         1234ul,
         {},
         1234,
         {"start Connect"},
         {"running task action Connect", "CreateProcess failed err=1234"}},
        {"time-out",
         true,
         std::nullopt,
         {true, std::nullopt},
         124,
         {"start Connect", "wait 500", "terminate"},
         {"running task action Connect", "task action timed out", "task action Connect exit=124"}},
        {"exit code unreadable",
         true,
         std::nullopt,
         {false, std::nullopt},
         124,
         {"start Connect", "wait 500"},
         {"running task action Connect", "task action Connect exit=124"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTaskProcess process;
        process.isFile = c.isFile;
        process.startError = c.startError;
        process.outcome = c.outcome;
        std::vector<std::string> log;
        const int result =
            runTaskProcess(process, "C:\\svc\\tools\\task.ps1", "Connect", 500, [&](const std::string &line) { log.push_back(line); });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(process.calls, c.calls);
        EXPECT_EQ(log, c.log);
    }
}

TEST(ServiceLogTest, LineHasTheServiceTimeStampAndEndsWithCrLf) {
    EXPECT_EQ(formatServiceLogLine(LogTime{2026, 4, 28, 9, 5, 7, 42}, "listening on 127.0.0.1:48737 task=C:\\t.ps1"),
              "[2026-04-28T09:05:07.042] service listening on 127.0.0.1:48737 task=C:\\t.ps1\r\n");
    EXPECT_EQ(dispatcherFailedMessage(1063), "StartServiceCtrlDispatcher failed err=1063");
}

TEST(ServiceOptionsTest, TaskScriptComesFromTheLastCompleteOption) {
    using Args = std::vector<std::string>;
    const std::string fallback = "/opt/vantrel/bin/tools/vantrel_vpn_task.sh";
    struct Case {
        Args arguments;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{}, fallback},
        {{"--task-script", "/a.sh"}, "/a.sh"},
        {{"--task-script", "/a.sh", "--task-script", "/b.sh"}, "/b.sh"},
        {{"--task-script", "/a.sh", "--task-script"}, "/a.sh"},  // a last option without a value
        {{"--Task-Script", "/a.sh", "-task-script", "/b.sh", "x"}, fallback},
        {{"--task-script", ""}, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(taskScriptFromArguments(fallback, c.arguments), c.expected);
    }
    const std::vector<std::wstring> wide{L"--task-script", L"C:\\Program Files\\Vantrel\\tools\\t.ps1"};
    EXPECT_EQ(taskScriptFromArguments(std::wstring(L"d"), wide), L"C:\\Program Files\\Vantrel\\tools\\t.ps1");
}

TEST(ServiceOptionsTest, DefaultScriptLivesBesideTheExecutable) {
    EXPECT_EQ(scriptBesideExecutable(std::wstring(L"C:\\Program Files\\Vantrel\\VantrelService.exe"),
                                     std::wstring(L"\\tools\\vantrel_vpn_task.ps1")),
              L"C:\\Program Files\\Vantrel\\tools\\vantrel_vpn_task.ps1");
    EXPECT_EQ(scriptBesideExecutable(std::string("/opt/v/bin/VantrelService"), std::string("/tools/t.sh")), "/opt/v/bin/tools/t.sh");
    EXPECT_EQ(scriptBesideExecutable(std::string(""), std::string("/tools/t.sh")), "");
}

TEST(ServiceTokenFileTest, TokenIsTheTrimmedContent) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(u"service_token"_s).toStdString();
    EXPECT_EQ(readServiceTokenFile(path), std::nullopt);  // missing
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string content;
        std::optional<std::string> token;
    };
    const std::vector<Case> cases{
        {" \t abc def \r\n", "abc def"},
        {"short", "short"},  // the service accepts any non-empty token
        {"\r\n \t", std::nullopt},
        {"", std::nullopt},
        {bom + "abc\r\n", "abc"},  // what Windows PowerShell 5.1 writes with -Encoding UTF8
        {bom, std::nullopt},
        {" " + bom + "abc", bom + "abc"},  // a mark only counts at the very start
        {std::string(4090, ' ') + "abcd", "abcd"},
        {std::string(4093, ' ') + "abcd", std::nullopt},  // more than 4 KiB is no token file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content.substr(0, 16));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(readServiceTokenFile(path), c.token);
    }
    EXPECT_EQ(readServiceTokenFile(dir.path().toStdString()), std::nullopt);  // a directory
}

// The Linux host finds a caller in the kernel's socket tables by both ends of the
// connection: the client's end is the row's local address.
TEST(LinuxCallerTest, TheClientsRowNamesItsUser) {
    sockaddr_in client{}, service{};
    client.sin_family = service.sin_family = AF_INET;
    client.sin_addr.s_addr = service.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    client.sin_port = htons(51000);
    service.sin_port = htons(48737);
    const std::string clientEnd = procNetEndpoint(client, false), serviceEnd = procNetEndpoint(service, false);
    EXPECT_EQ(serviceEnd, "0100007F:BE61");
    EXPECT_EQ(procNetEndpoint(client, true), "0000000000000000FFFF00000100007F:C738");

    const std::string head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    const auto row = [](const std::string &local, const std::string &remote, const std::string &state, const std::string &uid) {
        return "   1: " + local + " " + remote + " " + state + " 00000000:00000000 00:00000000 00000000 " + uid + "        0 4242 1\n";
    };
    struct Case {
        const char *name;
        std::string table;
        std::optional<unsigned long> uid;
    };
    const std::vector<Case> cases{
        {"the client's row", head + row(serviceEnd, "00000000:0000", "0A", "0") + row(clientEnd, serviceEnd, "01", "65534"), 65534},
        {"the service's own end of it is not the client", head + row(serviceEnd, clientEnd, "01", "0"), std::nullopt},
        {"a closed connection waiting out its time belongs to no one", head + row(clientEnd, serviceEnd, "06", "0"), std::nullopt},
        {"another client's port", head + row("0100007F:C739", serviceEnd, "01", "1000"), std::nullopt},
        {"a half-closed client still counts", head + row(clientEnd, serviceEnd, "05", "1000"), 1000},
        {"a damaged uid", head + row(clientEnd, serviceEnd, "01", "12x"), std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(socketOwnerInTable(c.table, clientEnd, serviceEnd), c.uid);
    }
}

}  // namespace
}  // namespace vantrel::service
