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

using namespace Qt::StringLiterals;
namespace {

using test::await;
using test::ScriptedProcessRunner;

// The SID the recorded whoami fixture yields; every per-user grant line below must name it.
const QString kSid = u"S-1-5-21-1004336348-1177238915-682003330-1001"_s;

// One operation and the exact command lines it must run, in order. name labels a failure.
struct HardeningCase {
    const char *name;
    std::function<QCoro::Task<>()> operation;
    QStringList expectedCommands;
};

// The parameter is an index; each test rebuilds the case list and takes its row.
class HardeningCommands : public ::testing::TestWithParam<int> {};

// Paths are captured by value ([=]), so the lambdas stay valid after this function returns.
std::vector<HardeningCase> hardeningCases() {
    const QString state = u"C:\\ProgramData\\Corlix\\state"_s;
    const QString file = u"C:\\ProgramData\\Corlix\\state\\prefs.json"_s;
    const QString config = u"C:\\ProgramData\\Corlix"_s;
    const QString conf = u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s;
    const QString user = u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state"_s;
    const QString session = user + u"\\session.dat"_s;
    const QString whoami = u"whoami /user /fo csv /nh"_s;
    // Shared state paths get hidden attributes and parenthesized (F) grants. Shared config paths
    // have hidden, system and read-only cleared, and their grants are written F without
    // parentheses. File cases drop inheritance and remove the S-1-5-11 grant, while directory
    // cases enable inheritance. Per-user cases run whoami between attrib and icacls and grant the
    // SID it returns. Repair runs whoami first, has no attrib and ends with /T.
    return {
        {"shared state directory",
         [=] { return WindowsLocalSecurity::prepareSharedStateDirectory(state); },
         {"attrib +h +s " + state, "icacls " + state +
                                       " /inheritance:e /grant:r *S-1-5-11:(CI)(RX,WD,AD) *S-1-3-0:(OI)(CI)(IO)(F) *S-1-5-18:(OI)(CI)(F) "
                                       "*S-1-5-32-544:(OI)(CI)(F)"}},
        {"shared state file",
         [=] { return WindowsLocalSecurity::prepareSharedStateFile(file); },
         {"attrib +h " + file,
          "icacls " + file + " /inheritance:r /grant:r *S-1-3-4:(F) *S-1-5-18:(F) *S-1-5-32-544:(F) /remove:g *S-1-5-11"}},
        {"shared config directory",
         [=] { return WindowsLocalSecurity::prepareSharedConfigDirectory(config); },
         {"attrib -H -S -R " + config,
          "icacls " + config +
              " /inheritance:e /grant:r *S-1-5-11:(CI)(RX,WD,AD) *S-1-3-0:(OI)(CI)(IO)F *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F"}},
        {"shared config file",
         [=] { return WindowsLocalSecurity::prepareSharedConfigFile(conf); },
         {"attrib -H -S -R " + conf,
          "icacls " + conf + " /inheritance:r /grant:r *S-1-3-4:F *S-1-5-18:F *S-1-5-32-544:F /remove:g *S-1-5-11"}},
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

// The state directory and config file are created because missing ones are skipped (see
// SkipsWhatItCannotDo). whoami is answered from recorded Windows output.
TEST_P(HardeningCommands, RunsExactlyTheseCommands) {
    const HardeningCase testCase = hardeningCases()[GetParam()];
    test::TempDrive drive;
    drive.makeDirectory(u"C:\\ProgramData\\Corlix\\state"_s);
    drive.writeFile(u"C:\\ProgramData\\Corlix\\CorlixDev1.conf"_s, "[Interface]\n");
    ScriptedProcessRunner runner;
    runner.answer(u"whoami"_s, ProcessResult::exited(0, test::fixtureText(u"windows/whoami_user_csv.txt"_s)));

    await(testCase.operation());

    EXPECT_EQ(runner.commandLines(), testCase.expectedCommands) << testCase.name;
    // Every command but whoami runs through the shell; whoami is started directly.
    for (const ProcessRequest &request : runner.requests()) {
        EXPECT_EQ(request.throughShell, request.program != u"whoami"_s) << qPrintable(request.commandLine());
    }
}

// One instance per case; hardeningCases() is called again here to get the count.
INSTANTIATE_TEST_SUITE_P(AllOperations, HardeningCommands, ::testing::Range(0, static_cast<int>(hardeningCases().size())));

TEST(Hardening, SkipsWhatItCannotDo) {
    test::TempDrive drive;
    ScriptedProcessRunner runner;
    // whoami fails to start, so no SID can be found.
    runner.answer(u"whoami"_s, ProcessResult::notStarted(u"not found"_s));

    // Blank paths start nothing; a missing state directory or config file is left alone;
    // an unknown user gets the attributes but no grants.
    await(WindowsLocalSecurity::hardenPath(u"   "_s, true));
    await(WindowsLocalSecurity::prepareSharedConfigFile(QString()));
    await(WindowsLocalSecurity::prepareSharedStateDirectory(u"C:\\ProgramData\\Corlix\\state"_s));
    await(WindowsLocalSecurity::prepareSharedConfigFile(u"C:\\ProgramData\\Corlix\\missing.conf"_s));
    await(WindowsLocalSecurity::repairDirectoryAcl(u"C:\\ProgramData\\Corlix"_s));
    // commandLines records attempts even when a program cannot start, as the whoami line below
    // shows. An empty list therefore means none of the five calls above tried any command.
    EXPECT_TRUE(runner.commandLines().isEmpty()) << qPrintable(runner.commandLines().join('\n'));

    // The path does not need to exist for attrib and whoami to be attempted.
    await(WindowsLocalSecurity::hardenPath(u"C:\\x"_s, false));
    EXPECT_EQ(runner.commandLines(), (QStringList{"attrib +h C:\\x", "whoami /user /fo csv /nh"}));
}

// The directory is absent on the fresh drive, and the call creates it before changing attributes.
TEST(Hardening, ConfigDirectoryIsCreatedWhenMissing) {
    test::TempDrive drive;
    ScriptedProcessRunner runner;
    await(WindowsLocalSecurity::prepareSharedConfigDirectory(u"C:\\ProgramData\\Corlix"_s));
    EXPECT_TRUE(QFileInfo(drive.native(u"C:\\ProgramData\\Corlix"_s)).isDir());
}

// The roaming directory is repaired before the machine-wide one. filter keeps only the icacls
// lines, since whoami calls come between them.
TEST(Hardening, RepairCoversBothCorlixDirectories) {
    test::TempDrive drive;
    drive.makeDirectory(u"C:\\Users\\ann\\AppData\\Roaming\\Corlix"_s);
    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);
    ScriptedProcessRunner runner;
    runner.answer(u"whoami"_s, ProcessResult::exited(0, test::fixtureText(u"windows/whoami_user_csv.txt"_s)));
    await(WindowsLocalSecurity::repairCorlixLocalAcls());
    const QStringList lines = runner.commandLines().filter(u"icacls"_s);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(u"icacls C:\\Users\\ann\\AppData\\Roaming\\Corlix /inheritance:e"_s));
    EXPECT_TRUE(lines[1].startsWith(u"icacls C:\\ProgramData\\Corlix /inheritance:e"_s));
}

// The parser takes the last quoted CSV field and accepts it only if it looks like a SID.
// "not-a-sid" and empty output give nullopt.
TEST(CurrentUserSid, TakesTheLastIdentifierWithoutQuotes) {
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {test::fixtureText(u"windows/whoami_user_csv.txt"_s), kSid},
        {u"\"S-1-5-21-1-2-3-500\",\"S-1-5-21-9-9-9-1001\""_s, u"S-1-5-21-9-9-9-1001"_s},
        {u"\"desktop\\ann\",\"not-a-sid\""_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[output, expected] : cases) {
        ScriptedProcessRunner runner;
        runner.answer(u"whoami"_s, ProcessResult::exited(0, output));
        EXPECT_EQ(await(WindowsLocalSecurity::_currentUserSid()), expected) << qPrintable(output);
    }
}

// The secret goes on standard input, not on the command line, and the script is passed with
// -Command. The output is trimmed of spaces and CRLF, so "AQID \r\n" gives "AQID". Strict UTF-8
// carries the Cyrillic input, and the call stops after 4000 ms.
TEST(PowerShell, StartsDirectlyWithTheScriptAndInput) {
    ScriptedProcessRunner runner;
    runner.answer(u"powershell.exe"_s, ProcessResult::exited(0, u"AQID \r\n"_s));
    EXPECT_EQ(await(WindowsLocalSecurity::protectString(u"секрет"_s)), u"AQID"_s);

    ASSERT_EQ(runner.requests().size(), 1);
    const ProcessRequest &request = runner.requests().first();
    EXPECT_EQ(request.arguments,
              (QStringList{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "RemoteSigned", "-Command", protection::protectScript()}));
    EXPECT_EQ(request.standardInput, u"секрет"_s);
    EXPECT_FALSE(request.throughShell);
    EXPECT_TRUE(request.strictUtf8);
    EXPECT_EQ(request.timeout, std::chrono::milliseconds(4000));
}

// A timeout gives its own message whatever the exit code. A nonzero exit gives the code and the
// standard error text.
TEST(PowerShell, FailuresBecomeErrorsWithTheirTexts) {
    struct Case {
        ProcessResult result;
        std::string message;
    };
    // exited(-1) with timedOut set by hand stands for a process that was stopped by the timeout.
    ProcessResult timedOut = ProcessResult::exited(-1);
    timedOut.timedOut = true;
    const std::vector<Case> cases{
        {timedOut, "PowerShell DPAPI timeout"},
        {ProcessResult::exited(1, {}, u"The data is invalid."_s), "PowerShell failed (1): The data is invalid."},
    };
    for (const Case &c : cases) {
        ScriptedProcessRunner runner;
        runner.answer(u"powershell.exe"_s, c.result);
        try {
            // The shared runner behind protect and unprotect; both failure kinds surface as
            // PowerShellError.
            await(WindowsLocalSecurity::_runPowerShellWithStdin(u"x"_s, u"y"_s));
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const PowerShellError &error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(PowerShell, UnprotectFallsBackToTheSecureStringForm) {
    ScriptedProcessRunner runner;
    // The first answer is used for one call only, so the first attempt fails and the second
    // succeeds.
    runner.answer(u"powershell.exe"_s, ProcessResult::exited(1, {}, u"bad"_s), 1);
    runner.answer(u"powershell.exe"_s, ProcessResult::exited(0, u"plain"_s));
    // When the main unprotect script fails, the SecureString fallback script is run, and its
    // output is returned.
    EXPECT_EQ(await(WindowsLocalSecurity::unprotectString(u"01000000d08c9ddf"_s)), u"plain"_s);
    ASSERT_EQ(runner.requests().size(), 2);
    EXPECT_EQ(runner.requests()[0].arguments.last(), protection::unprotectScript());
    EXPECT_EQ(runner.requests()[1].arguments.last(), protection::secureStringFallbackScript());

    // fallback answers every program. When PowerShell cannot start, both calls return nullopt
    // instead of throwing.
    ScriptedProcessRunner failing;
    failing.fallback = ProcessResult::notStarted(u"No such file or directory"_s);
    EXPECT_EQ(await(WindowsLocalSecurity::unprotectString(u"x"_s)), std::nullopt);
    EXPECT_EQ(await(WindowsLocalSecurity::protectString(u"x"_s)), std::nullopt);
}

}  // namespace
}  // namespace vantrel
