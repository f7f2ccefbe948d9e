// Start-up hardening order, the elevation test and the client log line.

#include "app/core/startup.h"
#include "app/foundation/client_log.h"
#include "app/foundation/process_elevation.h"
#include "tests/support/await.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using test::await;
using test::ScopedEnv;
using test::ScriptedProcessRunner;
using test::TempDrive;

// The paths hardened, in order, as "tool path" pairs (grants left out).
QStringList hardenedPaths(const ScriptedProcessRunner &runner) {
    QStringList steps;
    for (const ProcessRequest &request : runner.requests()) {
        if (request.program == u"attrib"_s) steps << "attrib " + request.arguments.last();
        if (request.program == u"icacls"_s) steps << "icacls " + request.arguments.first();
    }
    return steps;
}

TEST(StartupHardening, HardensEachLocationInOrder) {
    TempDrive drive;
    drive.makeDirectory(u"C:\\Users\\ann\\AppData\\Roaming\\Corlix"_s);
    drive.writeFile(u"C:\\Users\\ann\\AppData\\Roaming\\Corlix\\prefs.json"_s, "{}");
    drive.writeFile(u"C:\\Users\\ann\\AppData\\Roaming\\Corlix\\session.dat"_s, "x");
    drive.writeFile(u"C:\\Users\\ann\\AppData\\Roaming\\Corlix\\other.bin"_s, "x");
    drive.writeFile(u"C:\\ProgramData\\Corlix\\CorlixDev1.CONF"_s, "x");
    drive.writeFile(u"C:\\ProgramData\\Corlix\\CorlixDev1.conf.old"_s, "x");
    drive.writeFile(u"C:\\ProgramData\\Corlix\\state\\device_id.txt"_s, "x");
    ScriptedProcessRunner runner;
    runner.answer(u"whoami"_s, ProcessResult::exited(0, test::fixtureText(u"windows/whoami_user_csv.txt"_s)));

    EXPECT_TRUE(await(ensureWindowsStartupReady()));

    const QString user = u"C:\\Users\\ann\\AppData\\Roaming\\Corlix"_s;
    const QString shared = u"C:\\ProgramData\\Corlix"_s;
    const QStringList expected{
        // grants repaired on both Corlix directories
        "icacls " + user,
        "icacls " + shared,
        // the machine-wide state directory
        "attrib " + shared + "\\state",
        "icacls " + shared + "\\state",
        // the per-user directory and its known files, in the fixed order
        "attrib " + user,
        "icacls " + user,
        "attrib " + user + "\\session.dat",
        "icacls " + user + "\\session.dat",
        "attrib " + user + "\\prefs.json",
        "icacls " + user + "\\prefs.json",
        // the configuration directory and its .conf/.bak/.log/.txt files, no recursion
        "attrib " + shared,
        "icacls " + shared,
        "attrib " + shared + "\\CorlixDev1.CONF",
        "icacls " + shared + "\\CorlixDev1.CONF",
    };
    EXPECT_EQ(hardenedPaths(runner), expected);
}

TEST(StartupHardening, SkipsPerUserStepWithoutAppData) {
    TempDrive drive;
    ScopedEnv appData("APPDATA", std::nullopt);
    ScriptedProcessRunner runner;
    EXPECT_TRUE(await(ensureWindowsStartupReady()));
    // The state directory is created by the hardening itself; then straight to the config directory.
    EXPECT_EQ(hardenedPaths(runner), (QStringList{"attrib C:\\ProgramData\\Corlix\\state", "icacls C:\\ProgramData\\Corlix\\state",
                                                  "attrib C:\\ProgramData\\Corlix", "icacls C:\\ProgramData\\Corlix"}));
}

TEST(StartupHardening, ToolsThatFailNeverStopStartup) {
    TempDrive drive;
    ScriptedProcessRunner runner;
    runner.fallback = ProcessResult::notStarted(u"No such file or directory"_s);
    EXPECT_TRUE(await(ensureWindowsStartupReady()));
}

TEST(Elevation, ReadsTheMandatoryLabel) {
    const std::vector<std::pair<ProcessResult, bool>> cases{
        {ProcessResult::exited(0, test::fixtureText(u"windows/whoami_groups_high.txt"_s)), true},
        {ProcessResult::exited(0, test::fixtureText(u"windows/whoami_groups_medium.txt"_s)), false},
        {ProcessResult::exited(1, {}, test::fixtureText(u"windows/whoami_groups_system_tail.txt"_s)), true},
        {ProcessResult::notStarted(u"not found"_s), false},
    };
    for (const auto &[result, elevated] : cases) {
        ScriptedProcessRunner runner;
        runner.answer(u"whoami /groups"_s, result);
        EXPECT_EQ(await(isWindowsProcessElevated()), elevated) << qPrintable(result.standardOutput.right(40));
    }
}

TEST(ClientLog, LineFormatShowsMicrosecondsOnlyWhenPresent) {
    const QDateTime time(QDate(2026, 4, 28), QTime(23, 55, 1, 123));
    EXPECT_EQ(formatClientLogLine(time, 0, u"main start"_s), u"[2026-04-28T23:55:01.123] UI main start\n"_s);
    EXPECT_EQ(formatClientLogLine(time, 456, u"x=1"_s), u"[2026-04-28T23:55:01.123456] UI x=1\n"_s);
    EXPECT_EQ(formatClientLogTime(time, 7), u"2026-04-28T23:55:01.123007"_s);
}

TEST(ClientLog, AppendsAndNeverFails) {
    TempDrive drive;
    await(appendCorlixClientLog(u"lost: no directory yet"_s));
    EXPECT_TRUE(drive.readFile(kCorlixClientLogPath).isEmpty());

    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);
    await(appendCorlixClientLog(u"первая строка"_s));
    await(appendCorlixClientLog(u"second"_s));
    const QStringList lines = QString::fromUtf8(drive.readFile(kCorlixClientLogPath)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(u"] UI первая строка"_s));
    EXPECT_TRUE(lines[1].endsWith(u"] UI second"_s));
}

}  // namespace
}  // namespace vantrel
