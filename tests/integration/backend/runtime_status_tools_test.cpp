// The stand-ins behind the runtime status and the tunnel control, run for real through the
// process runner: sc against the Windows output layout, wg.exe as the real wg, and the
// PowerShell scripts recognised with their placeholders filled in and refused when anything
// else changed. Only reads the machine's own network state (the loopback interface is up
// everywhere).

#include "app/backend/backend_scripts.h"
#include "app/backend/runtime_status_scripts.h"
#include "app/backend/script_placeholders.h"
#include "platform/host/service_record.h"
#include "platform/process_runner.h"

#include "tests/support/await.h"
#include "tests/support/network_namespace.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_drive.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::await;

// Reads a fixture under the backend fixtures directory; a file that cannot be opened gives an
// empty string, so a missing fixture shows up as a failed comparison rather than an error.
QString fixture(const QString &name) {
    QFile file(u"" VANTREL_FIXTURES_DIR "/backend/"_s + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs the program through the shell with the current process runner and blocks in test::await
// until the result is in.
ProcessResult runTool(const QString &program, const QStringList &arguments) {
    return await(ProcessRunner::current().run(ProcessRequest::viaShell(program, arguments)));
}

// As the client starts it: directly, the script as one argument.
ProcessResult runScript(const QString &script) {
    return await(ProcessRunner::current().run(ProcessRequest::direct(u"powershell"_s, {u"-NoProfile"_s, u"-Command"_s, script})));
}

// Defaults to process id 0. ASSERT_TRUE inside a void helper returns only from this helper, so a
// failed write still lets the calling test go on to its next steps.
void recordService(const std::string &name, const std::string &interfaceName, long pid = 0) {
    host::ServiceRecord record;
    record.name = name;
    record.interfaceName = interfaceName;
    record.processId = pid;
    ASSERT_TRUE(host::writeServiceRecord(record));
}

// Linux keeps the low 8 bits of an exit status.
constexpr int linuxExitCode(int windowsCode) {
    // Example: linuxExitCode(1060) is 1060 & 0xFF = 36, because 1060 = 4 * 256 + 36.
    return windowsCode & 0xFF;
}

// The expected layout follows the service record: no record, then a record on "lo" with a process
// id, then a record on an interface that does not exist. Each step is compared byte for byte with
// a fixture.
TEST(RuntimeStatusTools, ScQueryLaysOutServicesAsWindowsDoes) {
    test::TempDrive drive;
    const QString service = u"WireGuardTunnel$CorlixDev1"_s;

    // The fresh TempDrive holds no record yet, so the service is expected to be missing, with exit
    // code 36.
    const ProcessResult missing = runTool(u"sc"_s, {u"query"_s, service});
    EXPECT_EQ(missing.exitCode, linuxExitCode(1060));
    EXPECT_EQ(missing.standardOutput, fixture(u"sc_query_missing.txt"_s));

    recordService(service.toStdString(), "lo", 4242);
    EXPECT_EQ(runTool(u"sc"_s, {u"query"_s, service}).standardOutput, fixture(u"sc_query_running.txt"_s));
    const ProcessResult extended = runTool(u"sc"_s, {u"queryex"_s, service});
    EXPECT_EQ(extended.exitCode, 0);
    EXPECT_EQ(extended.standardOutput, fixture(u"sc_queryex_running.txt"_s));

    // The record is rewritten for the same service, now on an interface that is absent. The
    // service is expected to read as stopped, still with exit code 0.
    recordService(service.toStdString(), "vtabsent0");
    const ProcessResult stopped = runTool(u"sc"_s, {u"query"_s, service});
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_EQ(stopped.standardOutput, fixture(u"sc_query_stopped.txt"_s));

    // Any verb other than query and queryex is expected to fail.
    EXPECT_NE(runTool(u"sc"_s, {u"pause"_s, service}).exitCode, 0);
}

// Both runs are compared on exit code, standard output and standard error. The dump of an absent
// interface therefore also checks that the error text matches the real wg.
TEST(RuntimeStatusTools, WgExeIsTheRealWg) {
    const QList<QStringList> commands{{u"--version"_s}, {u"show"_s, u"vtabsent0"_s, u"dump"_s}};
    for (const QStringList &arguments : commands) {
        const test::CommandOutput real = test::runCommand(QStringList{u"wg"_s} + arguments);
        const ProcessResult standIn = runTool(u"wg.exe"_s, arguments);
        EXPECT_EQ(standIn.exitCode, real.exitCode);
        EXPECT_EQ(standIn.standardOutput, real.standardOutput);
        EXPECT_EQ(standIn.standardError, real.standardError);
    }
}

// Seven records are written. Only three are expected back, in alphabetical order: the script's own
// service, the one on the absent interface and the two other names are left out.
TEST(RuntimeStatusTools, ServiceScriptListsOtherRunningTunnelServices) {
    test::TempDrive drive;
    // The apostrophe makes the script work only if vantrelFillScriptPlaceholder escapes it. The
    // next test shows that an undoubled quote is refused.
    const std::string own = "WireGuardTunnel$O'Brien";
    recordService(own, "lo");
    recordService("WireGuardTunnel$Home", "lo");
    recordService("AmneziaWGTunnel$work", "lo");
    recordService("CloudflareWARP", "lo");
    recordService("WireGuardManager", "lo");
    recordService("WireGuardTunnel$Down", "vtabsent0");
    recordService("Spooler", "lo");

    const QString script =
        vantrelFillScriptPlaceholder(QString::fromUtf8(runtime_scripts::kServiceScript), u"__SERVICE__"_s, QString::fromStdString(own));
    const ProcessResult result = runScript(script);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // Each line ends in CRLF, so the comparison also pins the line endings.
    EXPECT_EQ(result.standardOutput, u"service:AmneziaWGTunnel$work\r\nservice:CloudflareWARP\r\nservice:WireGuardTunnel$Home\r\n"_s);
}

TEST(RuntimeStatusTools, ScriptsAreRecognisedOnlyAsTheClientSendsThem) {
    const QString adapter = QString::fromUtf8(runtime_scripts::kAdapterScript);
    const ProcessResult filled = runScript(vantrelFillScriptPlaceholder(adapter, u"__TUNNEL__"_s, u"O'Brien"_s));
    EXPECT_EQ(filled.exitCode, 0) << filled.standardError.toStdString();
    // The adapters reported depend on the machine, so only the "adapter:" prefix of each non-empty
    // line is checked.
    for (const QString &line : filled.standardOutput.split(u"\r\n"_s, Qt::SkipEmptyParts)) EXPECT_TRUE(line.startsWith(u"adapter:"_s));

    const ProcessResult route = runScript(QString::fromUtf8(runtime_scripts::kRouteScript));
    EXPECT_EQ(route.exitCode, 0);
    // The route script may print nothing, so the test only bounds the number of lines to at most
    // one.
    EXPECT_LE(route.standardOutput.split(u"\r\n"_s, Qt::SkipEmptyParts).size(), 1);

    // Each refused script differs from a recognised one in a single way: a placeholder replaced
    // raw, a dropped -Unique, or a missing last character.
    const QStringList refused{
        QString(adapter).replace(u"__TUNNEL__"_s, u"x' ; Remove-Item C:\\ ; '"_s),  // quote not doubled: code, not a name
        QString(adapter).replace(u"Sort-Object -Unique"_s, u"Sort-Object"_s),
        QString::fromUtf8(runtime_scripts::kRouteScript).chopped(1),
    };
    for (const QString &script : refused) {
        const ProcessResult result = runScript(script);
        // A refused script is expected to fail like an unknown command: exit code 1 and "is not
        // recognized" on standard error.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.contains(u"is not recognized"_s));
    }
}

// The tunnel service's name holds a "$". PowerShell reads it as it is only inside single
// quotes; inside double quotes "$CorlixDev1" is a variable and the name loses its end, so
// the stand-in must refuse every script that puts a value there.
TEST(RuntimeStatusTools, TheServicePidScriptNamesTheServiceLiterally) {
    test::TempDrive drive;
    // The record carries process id 4242, which the filled client script must print followed by
    // CRLF.
    recordService("WireGuardTunnel$CorlixDev1", "lo", 4242);
    const QString client =
        vantrelFillScriptPlaceholder(QString::fromUtf8(backend_scripts::kServicePidScript),
                                     QString::fromLatin1(backend_scripts::kServicePlaceholder), u"WireGuardTunnel$CorlixDev1"_s);
    const ProcessResult answered = runScript(client);
    EXPECT_EQ(answered.exitCode, 0) << answered.standardError.toStdString();
    EXPECT_EQ(answered.standardOutput, u"4242\r\n"_s);

    // Hand-written with the name inside double quotes, the form that the comment above says must
    // be refused.
    const QString expandedName =
        u"$ErrorActionPreference = \"SilentlyContinue\"\n"
        "$svc = Get-CimInstance Win32_Service -Filter \"Name='WireGuardTunnel$CorlixDev1'\"\n"
        "if ($null -eq $svc) { exit 0 }\n[Console]::WriteLine($svc.ProcessId)\n"_s;
    const QString adapterState = QString::fromUtf8(backend_scripts::kAdapterStateScript);
    const QStringList refused{
        expandedName,
        QString(adapterState).replace(u"__TUN__"_s, u"Corlix$Dev1"_s),
        QString(adapterState).replace(u"__TUN__"_s, u"Corlix`Dev1"_s),
    };
    for (const QString &script : refused) {
        // The trace prints the failing script in full, which tells the three refused cases apart.
        SCOPED_TRACE(script.toStdString());
        const ProcessResult result = runScript(script);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.contains(u"is not recognized"_s)) << result.standardError.toStdString();
    }
}

}  // namespace
}  // namespace vantrel
