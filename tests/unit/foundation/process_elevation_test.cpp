// Elevation read from the mandatory label that whoami /groups reports.

#include "app/foundation/process_elevation.h"
#include "tests/support/await.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_process_runner.h"

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

using test::await;
using test::ScriptedProcessRunner;

// A high label reads as elevated and a medium label as not. Exit code 1, with the system label on
// standard error only, still reads as elevated. A process that never started gives false.
TEST(Elevation, ReadsTheMandatoryLabel) {
    const std::vector<std::pair<ProcessResult, bool>> cases{
        {ProcessResult::exited(0, test::fixtureText(u"windows/whoami_groups_high.txt"_s)), true},
        {ProcessResult::exited(0, test::fixtureText(u"windows/whoami_groups_medium.txt"_s)), false},
        {ProcessResult::exited(1, {}, test::fixtureText(u"windows/whoami_groups_system_tail.txt"_s)), true},
        {ProcessResult::notStarted(u"not found"_s), false},
    };
    for (const auto &[result, elevated] : cases) {
        // A fresh runner for each case, so one scripted answer cannot serve another case.
        ScriptedProcessRunner runner;
        runner.answer(u"whoami /groups"_s, result);
        // On failure, the last 40 characters of the output are shown.
        EXPECT_EQ(await(isWindowsProcessElevated()), elevated) << qPrintable(result.standardOutput.right(40));
    }
}

}  // namespace
}  // namespace vantrel
