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
namespace {

using test::await;
using test::ScopedEnv;
using test::ScriptedProcessRunner;
using test::TempDrive;

// The paths hardened, in order, as "tool path" pairs (grants left out).
QStringList hardenedPaths(const ScriptedProcessRunner &runner) {
    QStringList steps;
    for (const ProcessRequest &request : runner.requests()) {
        if (request.program == QStringLiteral("attrib")) steps << "attrib " + request.arguments.last();
        if (request.program == QStringLiteral("icacls")) steps << "icacls " + request.arguments.first();
    }
    return steps;
}

TEST(StartupHardening, HardensEachLocationInOrder) {
    TempDrive drive;
    drive.makeDirectory(QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Corlix"));
    drive.writeFile(QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Corlix\\prefs.json"), "{}");
    drive.writeFile(QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Corlix\\session.dat"), "x");
    drive.writeFile(QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Corlix\\other.bin"), "x");
    drive.writeFile(QStringLiteral("C:\\ProgramData\\Corlix\\CorlixDev1.CONF"), "x");
    drive.writeFile(QStringLiteral("C:\\ProgramData\\Corlix\\CorlixDev1.conf.old"), "x");
    drive.writeFile(QStringLiteral("C:\\ProgramData\\Corlix\\state\\device_id.txt"), "x");
    ScriptedProcessRunner runner;
    runner.answer(QStringLiteral("whoami"), ProcessResult::exited(0, test::fixtureText(QStringLiteral("windows/whoami_user_csv.txt"))));

    EXPECT_TRUE(await(ensureWindowsStartupReady()));

    const QString user = QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Corlix");
    const QString shared = QStringLiteral("C:\\ProgramData\\Corlix");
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
    runner.fallback = ProcessResult::notStarted(QStringLiteral("No such file or directory"));
    EXPECT_TRUE(await(ensureWindowsStartupReady()));
}

TEST(Elevation, ReadsTheMandatoryLabel) {
    const std::vector<std::pair<ProcessResult, bool>> cases{
        {ProcessResult::exited(0, test::fixtureText(QStringLiteral("windows/whoami_groups_high.txt"))), true},
        {ProcessResult::exited(0, test::fixtureText(QStringLiteral("windows/whoami_groups_medium.txt"))), false},
        {ProcessResult::exited(1, {}, test::fixtureText(QStringLiteral("windows/whoami_groups_system_tail.txt"))), true},
        {ProcessResult::notStarted(QStringLiteral("not found")), false},
    };
    for (const auto &[result, elevated] : cases) {
        ScriptedProcessRunner runner;
        runner.answer(QStringLiteral("whoami /groups"), result);
        EXPECT_EQ(await(isWindowsProcessElevated()), elevated) << qPrintable(result.standardOutput.right(40));
    }
}

TEST(ClientLog, LineFormatShowsMicrosecondsOnlyWhenPresent) {
    const QDateTime time(QDate(2026, 4, 28), QTime(23, 55, 1, 123));
    EXPECT_EQ(formatClientLogLine(time, 0, QStringLiteral("main start")), QStringLiteral("[2026-04-28T23:55:01.123] UI main start\n"));
    EXPECT_EQ(formatClientLogLine(time, 456, QStringLiteral("x=1")), QStringLiteral("[2026-04-28T23:55:01.123456] UI x=1\n"));
    EXPECT_EQ(formatClientLogTime(time, 7), QStringLiteral("2026-04-28T23:55:01.123007"));
}

TEST(ClientLog, AppendsAndNeverFails) {
    TempDrive drive;
    await(appendCorlixClientLog(QStringLiteral("lost: no directory yet")));
    EXPECT_TRUE(drive.readFile(kCorlixClientLogPath).isEmpty());

    drive.makeDirectory(QStringLiteral("C:\\ProgramData\\Corlix"));
    await(appendCorlixClientLog(QStringLiteral("первая строка")));
    await(appendCorlixClientLog(QStringLiteral("second")));
    const QStringList lines = QString::fromUtf8(drive.readFile(kCorlixClientLogPath)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] UI первая строка")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] UI second")));
}

}  // namespace
}  // namespace vantrel
