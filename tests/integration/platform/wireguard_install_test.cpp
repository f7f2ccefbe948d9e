// WireGuard's installation through the real stand-ins: winget answers its version, the
// exact installation script runs winget, which leaves wireguard.exe and wg.exe under the
// mapped C:\Program Files\WireGuard as links to the stand-ins; any other script fails.

#include "app/backend/wireguard_install.h"
#include "app/backend/wireguard_install_script.h"
#include "platform/process_runner.h"
#include "platform/tool_resolution.h"
#include "tests/support/await.h"
#include "tests/support/temp_drive.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::await;

ProcessResult run(const QString &program, const QStringList &arguments) {
    return await(ProcessRunner::current().run(ProcessRequest::direct(program, arguments)));
}

// Where the stand-in looks for the host's tools.
bool hostHas(const QString &tool) {
    // The tool counts if it is on the search path or in any of the four fixed system directories;
    // either hit is enough.
    return !QStandardPaths::findExecutable(tool).isEmpty() ||
           !QStandardPaths::findExecutable(tool, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s, u"/bin"_s}).isEmpty();
}

bool hostRunsTunnels() {
    // Both tools are needed; wg without wireguard-go does not count.
    return hostHas(u"wg"_s) && hostHas(u"wireguard-go"_s);
}

TEST(WingetStandIn, InstallsTheStandInWireGuard) {
    // A missing tool skips the test rather than failing it.
    if (!hostRunsTunnels()) GTEST_SKIP() << "the host has no wg or wireguard-go";
    test::TempDrive drive;
    // ProgramFiles is set to the Windows form so the install resolves C:\Program Files, which the
    // temp drive maps to a real directory.
    test::ScopedEnv programFiles{"ProgramFiles", u"C:\\Program Files"_s};
    // Before installation the probe must report not installed, with its second flag set.
    EXPECT_EQ(await(probeWireGuardInstall()), (WireGuardInstallState{false, true}));

    const WireGuardInstallResult result = await(installWireGuardForWindows());

    EXPECT_EQ(result, (WireGuardInstallResult{true, u"Системный компонент установлен."_s}));
    for (const auto &[link, tool] : {std::pair{u"wireguard.exe"_s, u"wireguard"_s}, std::pair{u"wg.exe"_s, u"wg"_s}}) {
        SCOPED_TRACE(link.toStdString());
        const QFileInfo installed(drive.native(u"C:\\Program Files\\WireGuard\\"_s + link));
        EXPECT_TRUE(installed.isSymLink());
        EXPECT_EQ(installed.symLinkTarget(), QFileInfo(wintoolsDirectory() + u'/' + tool).absoluteFilePath());
    }
    EXPECT_TRUE(await(probeWireGuardInstall()).installed);
    const ProcessResult wg = run(resolveWireGuardExePathShared(), {u"/bogus"_s});
    EXPECT_NE(wg.exitCode, 0);
    EXPECT_TRUE(wg.standardError.contains(u"wireguard supports /installtunnelservice"_s)) << "the link runs the stand-in";
}

TEST(WingetStandIn, AnswersLikeWinget) {
    const ProcessResult version = run(u"winget"_s, {u"--version"_s});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.standardOutput.startsWith(u"v1."_s));

    const ProcessResult unknown = run(u"winget"_s, {u"install"_s, u"--id"_s, u"Other.Package"_s});
    EXPECT_NE(unknown.exitCode, 0);
    // The message must match exactly, including the trailing CRLF.
    EXPECT_EQ(unknown.standardOutput, u"No package found matching input criteria.\r\n"_s);

    const QString script = QString::fromUtf8(backend_scripts::kWireGuardInstallScript);
    const ProcessResult altered = run(u"powershell"_s, {u"-NoProfile"_s, u"-Command"_s, script + u"\n"_s});
    EXPECT_EQ(altered.exitCode, 1) << "only the exact script is known";
}

TEST(WingetStandIn, ScriptFailsWhenWingetCannotStart) {
    test::TempDrive drive;
    QTemporaryDir tools;
    // Only powershell: Start-Process finds no winget.
    ASSERT_TRUE(QFile::link(wintoolsDirectory() + u"/powershell"_s, tools.path() + u"/powershell"_s));
    // The tools directory now holds only the powershell link, so winget cannot be found there.
    test::ScopedEnv onlyPowerShell{"VANTREL_WINTOOLS_DIR", tools.path()};
    const QString script = QString::fromUtf8(backend_scripts::kWireGuardInstallScript);

    const ProcessResult result = run(u"powershell"_s, {u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"RemoteSigned"_s, u"-Command"_s, script});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.startsWith(u"Start-Process : This command cannot be run"_s)) << result.standardError.toStdString();
    // isWingetAvailable looks in the same narrowed directory and reports false.
    EXPECT_FALSE(await(isWingetAvailable()));
}

}  // namespace
}  // namespace vantrel
