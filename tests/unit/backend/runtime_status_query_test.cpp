// The runtime-status query against recorded Windows output: which commands it runs, in
// which order, and how each answer (or failure) ends up in the record.

#include "app/backend/runtime_status_scripts.h"
#include "app/backend/wireguard_runtime_status.h"

#include "tests/support/await.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::await;

const QString kManaged = u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;

// Reads a recorded command output from the fixtures folder. A missing or unreadable file gives an
// empty string, which the query sees as silent output rather than a test error.
QString fixture(const QString &name) {
    QFile file(u"" VANTREL_FIXTURES_DIR "/backend/"_s + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The adapter script exactly as the query must send it, with the tunnel name put in for its
// placeholder. answerScript compares the whole text, so any edit to the script is picked up here
// automatically.
QString adapterScript() {
    return QString::fromUtf8(runtime_scripts::kAdapterScript).replace(u"__TUNNEL__"_s, u"CorlixDev1"_s);
}

// The service name is the tunnel name behind the WireGuardTunnel$ prefix, matching the name passed
// to sc query.
QString serviceScript() {
    return QString::fromUtf8(runtime_scripts::kServiceScript).replace(u"__SERVICE__"_s, u"WireGuardTunnel$CorlixDev1"_s);
}

// The route script has no placeholder and is expected verbatim.
QString routeScript() {
    return QString::fromUtf8(runtime_scripts::kRouteScript);
}

class RuntimeStatusQueryTest : public ::testing::Test {
protected:
    // Answers the PowerShell run of exactly this script.
    void answerScript(const QString &script, const ProcessResult &result) {
        runner.answerWith([script, result](const ProcessRequest &request) -> std::optional<ProcessResult> {
            // Returning nullopt passes the request on to the other answers or to the fallback. The
            // script text is compared with the third argument, the one after -NoProfile and
            // -Command.
            if (request.program != u"powershell"_s || request.arguments.value(2) != script) return std::nullopt;
            return result;
        });
    }

    // Recorded answers for all five commands. The adapter and route outputs carry blank lines and
    // padding, so the test also proves these are dropped and trimmed.
    void answerEverything() {
        runner.answer(u"sc query"_s, ProcessResult::exited(0, fixture(u"sc_query_running.txt"_s)));
        answerScript(adapterScript(), ProcessResult::exited(0, u"adapter:AmneziaVPN\r\n\r\nadapter:device_3\r\n"_s));
        answerScript(serviceScript(), ProcessResult::exited(0, u"service:WireGuardTunnel$Home\r\n"_s));
        answerScript(routeScript(), ProcessResult::exited(0, u"\r\n  Ethernet 2  \r\nWi-Fi\r\n"_s));
        // The first dump line describes the interface (four tab fields), and the second is a peer
        // with endpoint, allowed IPs, handshake time, received and sent bytes, and keepalive.
        runner.answer(u"wg.exe show CorlixDev1 dump"_s,
                      ProcessResult::exited(0,
                                            u"cHJpdg==\tcHVi\t51820\toff\n"
                                            "cGVlcg==\t(none)\t192.0.2.10:51820\t0.0.0.0/0,::/0\t1700000000\t4096\t1024\t25\n"_s));
    }

    // The query is never handed these objects. The tests build local runners and drives without
    // passing them, so the query reaches whichever ones are in place implicitly.
    test::TempDrive drive;
    test::ScriptedProcessRunner runner;
};

TEST_F(RuntimeStatusQueryTest, AsksEachToolOnceInOrder) {
    drive.writeFile(kManaged,
                    "[Interface]\r\nPrivateKey = k\r\nAddress = 10.66.0.2/32\r\n\r\n[Peer]\r\nPublicKey = p\r\n"
                    "Endpoint = vpn.example.net:51820\r\nAllowedIPs = 0.0.0.0/0, ::/0\r\n");
    answerEverything();

    // With no arguments the query reads the managed config path and derives the tunnel name from
    // that file's name.
    const WireGuardRuntimeStatus status = await(WireGuardRuntimeStatus::query());

    // The expected order is sc, then the adapter, service and route scripts, then wg.
    EXPECT_EQ(runner.commandLines(),
              (QStringList{u"sc query WireGuardTunnel$CorlixDev1"_s, u"powershell -NoProfile -Command "_s + adapterScript(),
                           u"powershell -NoProfile -Command "_s + serviceScript(), u"powershell -NoProfile -Command "_s + routeScript(),
                           u"wg.exe show CorlixDev1 dump"_s}));
    for (const ProcessRequest &request : runner.requests()) {
        // A multi-line script cannot pass through the command interpreter: PowerShell starts directly.
        EXPECT_EQ(request.throughShell, request.program != u"powershell"_s) << request.commandLine().toStdString();
        // No command gets standard input or a time limit.
        EXPECT_FALSE(request.standardInput.has_value());
        EXPECT_FALSE(request.timeout.has_value());
    }

    EXPECT_EQ(status.tunnelName, u"CorlixDev1"_s);
    EXPECT_EQ(status.serviceState, u"running"_s);
    EXPECT_TRUE(status.interfacePresent);
    EXPECT_EQ(status.configEndpoint, u"vpn.example.net:51820"_s);
    EXPECT_EQ(status.runtimeEndpoint, u"192.0.2.10:51820"_s);
    EXPECT_EQ(status.mode, u"full_tunnel"_s);
    EXPECT_EQ(status.latestHandshake, 1700000000);
    EXPECT_EQ(status.rxBytes, 4096);
    EXPECT_EQ(status.txBytes, 1024);
    EXPECT_EQ(status.otherInterfaces, (QStringList{u"adapter:AmneziaVPN"_s, u"adapter:device_3"_s}));
    EXPECT_EQ(status.otherServices, QStringList{u"service:WireGuardTunnel$Home"_s});
    // The first non-blank route line, trimmed, becomes the primary route alias.
    EXPECT_EQ(status.primaryRouteAlias, u"Ethernet 2"_s);
}

TEST_F(RuntimeStatusQueryTest, ServiceStateFromSc) {
    // Exit code 1060 with the missing-service text reads as not_installed. A START_PENDING state,
    // or an sc that cannot start at all, reads as unknown.
    const QList<std::pair<ProcessResult, QString>> cases{
        {ProcessResult::exited(0, fixture(u"sc_query_running.txt"_s)), u"running"_s},
        {ProcessResult::exited(0, fixture(u"sc_query_stopped.txt"_s)), u"stopped"_s},
        {ProcessResult::exited(1060, fixture(u"sc_query_missing.txt"_s)), u"not_installed"_s},
        {ProcessResult::exited(0, u"\r\nSERVICE_NAME: WireGuardTunnel$CorlixDev1\r\n        STATE              : 2  START_PENDING\r\n"_s),
         u"unknown"_s},
        {ProcessResult::notStarted(u"The system cannot find the file specified."_s), u"unknown"_s},
    };
    for (const auto &[answer, state] : cases) {
        // A fresh runner for each row keeps one row's answer from serving the next.
        test::ScriptedProcessRunner sc;
        sc.answer(u"sc query"_s, answer);
        EXPECT_EQ(await(WireGuardRuntimeStatus::query()).serviceState, state);
    }
}

TEST_F(RuntimeStatusQueryTest, FailuresFoldIntoDefaults) {
    // Every command exits 1 with output on both streams. Failed results are discarded even though
    // stdout holds an adapter line, and here the sc exit 1 reads as not_installed. With no config
    // file written, the config-based fields keep their defaults.
    runner.fallback = ProcessResult::exited(1, u"adapter:Leftover\r\n"_s, u"Get-NetAdapter : Access is denied."_s);
    const WireGuardRuntimeStatus status = await(WireGuardRuntimeStatus::query());
    EXPECT_EQ(status.serviceState, u"not_installed"_s);
    EXPECT_FALSE(status.interfacePresent);
    EXPECT_EQ(status.configEndpoint, std::nullopt);
    EXPECT_EQ(status.mode, u"unknown"_s);
    EXPECT_EQ(status.runtimeEndpoint, std::nullopt);
    EXPECT_EQ(status.latestHandshake, std::nullopt);
    EXPECT_EQ(status.rxBytes, 0);
    EXPECT_TRUE(status.otherInterfaces.isEmpty());
    EXPECT_TRUE(status.otherServices.isEmpty());
    EXPECT_EQ(status.primaryRouteAlias, std::nullopt);
    // All five commands still run after earlier failures.
    EXPECT_EQ(runner.requests().size(), 5);

    // Unlike the failing case above, exit 0 with empty sc output gives unknown, not not_installed.
    test::ScriptedProcessRunner silent;  // everything exits 0 and prints nothing
    const WireGuardRuntimeStatus quiet = await(WireGuardRuntimeStatus::query());
    EXPECT_EQ(quiet.serviceState, u"unknown"_s);
    EXPECT_FALSE(quiet.interfacePresent);
    EXPECT_EQ(quiet.primaryRouteAlias, std::nullopt);
}

TEST_F(RuntimeStatusQueryTest, DumpReadsStandardErrorToo) {
    // Dump output found only on standard error still marks the interface present.
    runner.answer(u"wg.exe show"_s, ProcessResult::exited(0, QString(), u"cHJpdg==\tcHVi\t51820\toff\n"_s));
    EXPECT_TRUE(await(WireGuardRuntimeStatus::query()).interfacePresent);
}

TEST_F(RuntimeStatusQueryTest, ConfigWithoutAllowedIpsIsSocialOnly) {
    // With no AllowedIPs the mode is social_only. With no dump answer, bestEndpoint falls back to
    // the config's Endpoint.
    drive.writeFile(kManaged, "[Interface]\nPrivateKey = k\n[Peer]\nEndpoint=203.0.113.9:443\n");
    const WireGuardRuntimeStatus status = await(WireGuardRuntimeStatus::query());
    EXPECT_EQ(status.mode, u"social_only"_s);
    EXPECT_EQ(status.bestEndpoint(), u"203.0.113.9:443"_s);
}

// The first row finds wg.exe beside the given WireGuard exe, matching WireGuard.EXE regardless of
// case. The third row names "wireguard" without .exe, so the sibling is ignored and bare wg.exe is
// used. A blank path skips straight to the Program Files folders, and an empty search ends at
// wg.exe found via PATH.
TEST_F(RuntimeStatusQueryTest, WgExeBesideWireGuardThenInstallFoldersThenPath) {
    struct Case {
        QString wireGuardExe;
        QStringList existing;
        QString used;
    };
    const QString programFiles = u"C:\\Program Files\\WireGuard\\wg.exe"_s;
    const QString programFilesX86 = u"C:\\Program Files (x86)\\WireGuard\\wg.exe"_s;
    const QList<Case> cases{
        {u"C:\\Tools\\WG\\WireGuard.EXE"_s, {u"C:\\Tools\\WG\\wg.exe"_s, programFiles}, u"C:\\Tools\\WG\\wg.exe"_s},
        {u"C:\\Tools\\WG\\wireguard.exe"_s, {programFilesX86}, programFilesX86},
        {u"C:\\Tools\\WG\\wireguard"_s, {u"C:\\Tools\\WG\\wg.exe"_s}, u"wg.exe"_s},
        {u"  "_s, {programFiles, programFilesX86}, programFiles},
        {QString(), {}, u"wg.exe"_s},
    };
    for (const Case &c : cases) {
        test::TempDrive fresh;
        test::ScriptedProcessRunner wg;
        // The content is irrelevant; only the file's existence is checked.
        for (const QString &path : c.existing) fresh.writeFile(path, "MZ");
        await(WireGuardRuntimeStatus::query(kManaged, c.wireGuardExe));
        EXPECT_EQ(wg.requests().last().program, c.used) << c.wireGuardExe.toStdString();
        EXPECT_EQ(wg.requests().last().arguments, (QStringList{u"show"_s, u"CorlixDev1"_s, u"dump"_s}));
    }
}

}  // namespace
}  // namespace vantrel
