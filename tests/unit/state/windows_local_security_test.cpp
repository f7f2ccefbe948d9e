// Command-exact tests of the hardening and data-protection operations: every command line
// the client sends to attrib, icacls, whoami and PowerShell, with recorded Windows output.

#include "app/state/windows_local_security.h"
#include "app/state/machine_protection_scripts.h"
#include "tests/support/await.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::await;
using test::ScriptedProcessRunner;

const QString kSid = QStringLiteral("S-1-5-21-1004336348-1177238915-682003330-1001");

struct HardeningCase {
    const char *name;
    std::function<QCoro::Task<>()> operation;
    QStringList expectedCommands;
};

class HardeningCommands : public ::testing::TestWithParam<int> {};

std::vector<HardeningCase> hardeningCases() {
    const QString state = QStringLiteral("C:\\ProgramData\\Corlix\\state");
    const QString file = QStringLiteral("C:\\ProgramData\\Corlix\\state\\prefs.json");
    const QString config = QStringLiteral("C:\\ProgramData\\Corlix");
    const QString conf = QStringLiteral("C:\\ProgramData\\Corlix\\CorlixDev1.conf");
    const QString user = QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state");
    const QString session = user + QStringLiteral("\\session.dat");
    const QString whoami = QStringLiteral("whoami /user /fo csv /nh");
    return {
        {"shared state directory",
         [=] { return WindowsLocalSecurity::prepareSharedStateDirectory(state); },
         {"attrib +h +s " + state,
          "icacls " + state + " /inheritance:e /grant *S-1-5-11:(OI)(CI)(M) *S-1-5-18:(OI)(CI)(F) *S-1-5-32-544:(OI)(CI)(F) /T"}},
        {"shared state file",
         [=] { return WindowsLocalSecurity::prepareSharedStateFile(file); },
         {"attrib +h " + file, "icacls " + file + " /inheritance:e /grant *S-1-5-11:(M) *S-1-5-18:(F) *S-1-5-32-544:(F)"}},
        {"shared config directory",
         [=] { return WindowsLocalSecurity::prepareSharedConfigDirectory(config); },
         {"attrib -H -S -R " + config,
          "icacls " + config + " /inheritance:e /grant *S-1-5-11:(OI)(CI)M *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F"}},
        {"shared config file",
         [=] { return WindowsLocalSecurity::prepareSharedConfigFile(conf); },
         {"attrib -H -S -R " + conf, "icacls " + conf + " /inheritance:e /grant *S-1-5-11:M *S-1-5-18:F *S-1-5-32-544:F"}},
        {"per-user directory",
         [=] { return WindowsLocalSecurity::hardenPath(user, true); },
         {"attrib +h +s " + user, whoami,
          "icacls " + user + " /grant *" + kSid + ":(OI)(CI)(F) *S-1-5-18:(OI)(CI)(F) *S-1-5-32-544:(OI)(CI)(F)"}},
        {"per-user file",
         [=] { return WindowsLocalSecurity::hardenPath(session); },
         {"attrib +h " + session, whoami, "icacls " + session + " /grant *" + kSid + ":(F) *S-1-5-18:(F) *S-1-5-32-544:(F)"}},
        {"repair grants",
         [=] { return WindowsLocalSecurity::repairDirectoryAcl(config); },
         {whoami,
          "icacls " + config + " /inheritance:e /grant *" + kSid + ":(OI)(CI)(F) *S-1-5-18:(OI)(CI)(F) *S-1-5-32-544:(OI)(CI)(F) /T"}},
    };
}

TEST_P(HardeningCommands, RunsExactlyTheseCommands) {
    const HardeningCase testCase = hardeningCases()[GetParam()];
    test::TempDrive drive;
    drive.makeDirectory(QStringLiteral("C:\\ProgramData\\Corlix\\state"));
    drive.writeFile(QStringLiteral("C:\\ProgramData\\Corlix\\CorlixDev1.conf"), "[Interface]\n");
    ScriptedProcessRunner runner;
    runner.answer(QStringLiteral("whoami"), ProcessResult::exited(0, test::fixtureText(QStringLiteral("windows/whoami_user_csv.txt"))));

    await(testCase.operation());

    EXPECT_EQ(runner.commandLines(), testCase.expectedCommands) << testCase.name;
    for (const ProcessRequest &request : runner.requests()) {
        EXPECT_EQ(request.throughShell, request.program != QStringLiteral("whoami")) << qPrintable(request.commandLine());
    }
}

INSTANTIATE_TEST_SUITE_P(AllOperations, HardeningCommands, ::testing::Range(0, static_cast<int>(hardeningCases().size())));

TEST(Hardening, SkipsWhatItCannotDo) {
    test::TempDrive drive;
    ScriptedProcessRunner runner;
    runner.answer(QStringLiteral("whoami"), ProcessResult::notStarted(QStringLiteral("not found")));

    // Blank paths start nothing; a missing state directory or config file is left alone;
    // an unknown user gets the attributes but no grants.
    await(WindowsLocalSecurity::hardenPath(QStringLiteral("   "), true));
    await(WindowsLocalSecurity::prepareSharedConfigFile(QString()));
    await(WindowsLocalSecurity::prepareSharedStateDirectory(QStringLiteral("C:\\ProgramData\\Corlix\\state")));
    await(WindowsLocalSecurity::prepareSharedConfigFile(QStringLiteral("C:\\ProgramData\\Corlix\\missing.conf")));
    await(WindowsLocalSecurity::repairDirectoryAcl(QStringLiteral("C:\\ProgramData\\Corlix")));
    EXPECT_TRUE(runner.commandLines().isEmpty()) << qPrintable(runner.commandLines().join('\n'));

    await(WindowsLocalSecurity::hardenPath(QStringLiteral("C:\\x"), false));
    EXPECT_EQ(runner.commandLines(), (QStringList{"attrib +h C:\\x", "whoami /user /fo csv /nh"}));
}

TEST(Hardening, ConfigDirectoryIsCreatedWhenMissing) {
    test::TempDrive drive;
    ScriptedProcessRunner runner;
    await(WindowsLocalSecurity::prepareSharedConfigDirectory(QStringLiteral("C:\\ProgramData\\Corlix")));
    EXPECT_TRUE(QFileInfo(drive.native(QStringLiteral("C:\\ProgramData\\Corlix"))).isDir());
}

TEST(Hardening, RepairCoversBothCorlixDirectories) {
    test::TempDrive drive;
    drive.makeDirectory(QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Corlix"));
    drive.makeDirectory(QStringLiteral("C:\\ProgramData\\Corlix"));
    ScriptedProcessRunner runner;
    runner.answer(QStringLiteral("whoami"), ProcessResult::exited(0, test::fixtureText(QStringLiteral("windows/whoami_user_csv.txt"))));
    await(WindowsLocalSecurity::repairCorlixLocalAcls());
    const QStringList lines = runner.commandLines().filter(QStringLiteral("icacls"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("icacls C:\\Users\\ann\\AppData\\Roaming\\Corlix /inheritance:e")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("icacls C:\\ProgramData\\Corlix /inheritance:e")));
}

TEST(CurrentUserSid, TakesTheLastIdentifierWithoutQuotes) {
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {test::fixtureText(QStringLiteral("windows/whoami_user_csv.txt")), kSid},
        {QStringLiteral("\"S-1-5-21-1-2-3-500\",\"S-1-5-21-9-9-9-1001\""), QStringLiteral("S-1-5-21-9-9-9-1001")},
        {QStringLiteral("\"desktop\\ann\",\"not-a-sid\""), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[output, expected] : cases) {
        ScriptedProcessRunner runner;
        runner.answer(QStringLiteral("whoami"), ProcessResult::exited(0, output));
        EXPECT_EQ(await(WindowsLocalSecurity::_currentUserSid()), expected) << qPrintable(output);
    }
}

TEST(PowerShell, StartsDirectlyWithTheScriptAndInput) {
    ScriptedProcessRunner runner;
    runner.answer(QStringLiteral("powershell.exe"), ProcessResult::exited(0, QStringLiteral("AQID \r\n")));
    EXPECT_EQ(await(WindowsLocalSecurity::protectString(QStringLiteral("секрет"))), QStringLiteral("AQID"));

    ASSERT_EQ(runner.requests().size(), 1);
    const ProcessRequest &request = runner.requests().first();
    EXPECT_EQ(request.arguments,
              (QStringList{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "RemoteSigned", "-Command", protection::protectScript()}));
    EXPECT_EQ(request.standardInput, QStringLiteral("секрет"));
    EXPECT_FALSE(request.throughShell);
    EXPECT_TRUE(request.strictUtf8);
    EXPECT_EQ(request.timeout, std::chrono::milliseconds(4000));
}

TEST(PowerShell, FailuresBecomeErrorsWithTheirTexts) {
    struct Case {
        ProcessResult result;
        std::string message;
    };
    ProcessResult timedOut = ProcessResult::exited(-1);
    timedOut.timedOut = true;
    const std::vector<Case> cases{
        {timedOut, "PowerShell DPAPI timeout"},
        {ProcessResult::exited(1, {}, QStringLiteral("The data is invalid.")), "PowerShell failed (1): The data is invalid."},
    };
    for (const Case &c : cases) {
        ScriptedProcessRunner runner;
        runner.answer(QStringLiteral("powershell.exe"), c.result);
        try {
            await(WindowsLocalSecurity::_runPowerShellWithStdin(QStringLiteral("x"), QStringLiteral("y")));
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const PowerShellError &error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(PowerShell, UnprotectFallsBackToTheSecureStringForm) {
    ScriptedProcessRunner runner;
    runner.answer(QStringLiteral("powershell.exe"), ProcessResult::exited(1, {}, QStringLiteral("bad")), 1);
    runner.answer(QStringLiteral("powershell.exe"), ProcessResult::exited(0, QStringLiteral("plain")));
    EXPECT_EQ(await(WindowsLocalSecurity::unprotectString(QStringLiteral("01000000d08c9ddf"))), QStringLiteral("plain"));
    ASSERT_EQ(runner.requests().size(), 2);
    EXPECT_EQ(runner.requests()[0].arguments.last(), protection::unprotectScript());
    EXPECT_EQ(runner.requests()[1].arguments.last(), protection::secureStringFallbackScript());

    ScriptedProcessRunner failing;
    failing.fallback = ProcessResult::notStarted(QStringLiteral("No such file or directory"));
    EXPECT_EQ(await(WindowsLocalSecurity::unprotectString(QStringLiteral("x"))), std::nullopt);
    EXPECT_EQ(await(WindowsLocalSecurity::protectString(QStringLiteral("x"))), std::nullopt);
}

}  // namespace
}  // namespace vantrel
