// Start-up hardening order.

#include "app/core/startup.h"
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

}  // namespace
}  // namespace vantrel
