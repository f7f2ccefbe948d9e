// The tool stand-ins answer the client's commands as the Windows tools do, and do the work.

#include "app/foundation/process_elevation.h"
#include "app/state/windows_local_security.h"
#include "platform/process_runner.h"
#include "tests/support/await.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFileInfo>

namespace vantrel {
namespace {

using test::await;
using test::fixtureText;
using test::TempDrive;

ProcessResult runTool(const QString &tool, const QStringList &arguments) {
    ProcessRequest request;
    request.program = tool;
    request.arguments = arguments;
    request.throughShell = true;
    return await(ProcessRunner::current().run(request));
}

QStringList lines(const QString &text) {
    return text.split(QStringLiteral("\r\n"));
}

int permissions(const QString &nativePath) {
    struct stat info {};
    return ::stat(nativePath.toLocal8Bit().constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

TEST(Whoami, GroupsLayoutMatchesWindows) {
    const ProcessResult result = runTool(QStringLiteral("whoami"), {QStringLiteral("/groups")});
    ASSERT_EQ(result.exitCode, 0);
    const QString recorded = fixtureText(::geteuid() == 0 ? QStringLiteral("windows/whoami_groups_high.txt")
                                                          : QStringLiteral("windows/whoami_groups_medium.txt"));
    EXPECT_EQ(lines(result.standardOutput).mid(0, 6), lines(recorded).mid(0, 6));  // title, rules and column heads
    EXPECT_EQ(lines(result.standardOutput).filter(QStringLiteral("Mandatory Label")),
              lines(recorded).filter(QStringLiteral("Mandatory Label")));
    EXPECT_EQ(await(isWindowsProcessElevated()), ::geteuid() == 0);
}

TEST(Whoami, UserIdentifierIsStableAndParsable) {
    const auto first = await(WindowsLocalSecurity::_currentUserSid());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->startsWith(QStringLiteral("S-1-5-21-")));
    EXPECT_EQ(await(WindowsLocalSecurity::_currentUserSid()), first);

    const ProcessResult bad = runTool(QStringLiteral("whoami"), {QStringLiteral("/bogus")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.standardError.startsWith(QStringLiteral("ERROR: Invalid argument/option - '/bogus'.")));
}

TEST(Icacls, MissingPathFailsLikeWindows) {
    TempDrive drive;
    const ProcessResult result = runTool(QStringLiteral("icacls"), {QStringLiteral("C:\\ProgramData\\Corlix\\nope"),
                                                                    QStringLiteral("/grant"), QStringLiteral("*S-1-5-18:F")});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.standardOutput, fixtureText(QStringLiteral("windows/icacls_missing_stdout.txt")));
    EXPECT_EQ(result.standardError, fixtureText(QStringLiteral("windows/icacls_missing_stderr.txt")));
}

TEST(Hardening, SharedStateIsWritableByEveryoneAndUserStateOwnerOnly) {
    TempDrive drive;
    drive.writeFile(QStringLiteral("C:\\ProgramData\\Corlix\\state\\prefs.json"), "{}");
    drive.writeFile(QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state\\session.dat"), "x");

    await(WindowsLocalSecurity::prepareSharedStateDirectory(QStringLiteral("C:\\ProgramData\\Corlix\\state")));
    await(WindowsLocalSecurity::hardenPath(QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state"), true));
    await(WindowsLocalSecurity::hardenPath(QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state\\session.dat")));

    EXPECT_EQ(permissions(drive.native(QStringLiteral("C:\\ProgramData\\Corlix\\state"))), 0777);
    EXPECT_EQ(permissions(drive.native(QStringLiteral("C:\\ProgramData\\Corlix\\state\\prefs.json"))), 0666);  // through /T
    EXPECT_EQ(permissions(drive.native(QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state"))), 0700);
    EXPECT_EQ(permissions(drive.native(QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state\\session.dat"))), 0600);

    const ProcessResult listing = runTool(QStringLiteral("attrib"), {QStringLiteral("C:\\ProgramData\\Corlix\\state")});
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_TRUE(listing.standardOutput.endsWith(QStringLiteral("C:\\ProgramData\\Corlix\\state\r\n")));
}

TEST(Hardening, ConfigFilesBecomeWritableAgain) {
    TempDrive drive;
    const QString conf = QStringLiteral("C:\\ProgramData\\Corlix\\CorlixDev1.conf");
    drive.writeFile(conf, "[Interface]\n");
    QFile::setPermissions(drive.native(conf), QFile::ReadOwner);
    await(WindowsLocalSecurity::prepareSharedConfigFile(conf));
    EXPECT_EQ(permissions(drive.native(conf)), 0666);
}

TEST(PowerShell, UnknownScriptFailsLikePowerShell) {
    const ProcessResult result = runTool(QStringLiteral("powershell.exe"),
                                         {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), QStringLiteral("Get-Process")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.contains(QStringLiteral("The term 'Get-Process' is not recognized")));
}

TEST(Cmd, RunsToolsAndOpensTargets) {
    const ProcessResult viaShell =
        runTool(QStringLiteral("cmd"), {QStringLiteral("/d"), QStringLiteral("/c"), QStringLiteral("whoami"), QStringLiteral("/user"),
                                        QStringLiteral("/fo"), QStringLiteral("csv"), QStringLiteral("/nh")});
    EXPECT_EQ(viaShell.exitCode, 0);
    EXPECT_TRUE(viaShell.standardOutput.contains(QStringLiteral("\",\"S-1-5-21-")));

    test::ScopedEnv noDesktop("PATH", QStringLiteral("/nonexistent"));
    const ProcessResult open = runTool(
        QStringLiteral("cmd"), {QStringLiteral("/c"), QStringLiteral("start"), QString(), QStringLiteral("https://example.invalid/")});
    EXPECT_EQ(open.exitCode, 1);
    EXPECT_TRUE(open.standardError.startsWith(QStringLiteral("The system cannot find the file https://example.invalid/.")));

    const ProcessResult unknown = runTool(QStringLiteral("cmd"), {QStringLiteral("/c"), QStringLiteral("no-such-tool")});
    EXPECT_EQ(unknown.exitCode, 9009 % 256);  // a POSIX exit status keeps the low byte
}

}  // namespace
}  // namespace vantrel
