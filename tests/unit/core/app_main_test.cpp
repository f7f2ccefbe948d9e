// The start-up sequence: its two log lines, the hooks, and where errors end up.

#include "app/core/app_main.h"
#include "app/core/error_hooks.h"
#include "app/foundation/client_log.h"
#include "tests/support/await.h"
#include "tests/support/scripted_process_runner.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlEngine>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

using test::await;

// Each log line carries a prefix ending in "] UI "; section(…, 1) keeps only what follows its
// first occurrence, so the tests compare bare messages. A line without that marker yields an empty
// string rather than being dropped, and empty lines are skipped by the split.
QStringList clientLogMessages(const test::TempDrive &drive) {
    QStringList messages;
    for (const QString &line : QString::fromUtf8(drive.readFile(kCorlixClientLogPath)).split('\n', Qt::SkipEmptyParts)) {
        messages << line.section(u"] UI "_s, 1);
    }
    return messages;
}

// The held runner keeps the first tool request from completing, so start-up stops inside the
// hardening. By then the interface callback has run with exactly one request recorded, and only
// the start line is logged. Setting the hold lets the remaining tools run and the ready line
// follow.
TEST(AppMain, StartsTheInterfaceOnceTheHardeningsFirstToolRuns) {
    test::TempDrive drive;
    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);
    test::ScriptedProcessRunner runner;
    // The held event keeps startUp suspended at the first tool while the interface count and the
    // single log line are checked.
    runner.hold = AsyncEvent::create();
    QQmlEngine engine;
    // -1 stands for a callback that never ran, so the expectation of 1 separates "called after the
    // first request" from "not called at all".
    int commandsBeforeInterface = -1;

    // A QCoro task runs eagerly up to its first suspension, so the expectations below see start-up
    // paused at the held tool rather than not yet started.
    QCoro::Task<bool> startUp = runAppMain(engine, [&] { commandsBeforeInterface = static_cast<int>(runner.requests().size()); });

    EXPECT_EQ(commandsBeforeInterface, 1);
    EXPECT_EQ(clientLogMessages(drive), QStringList{"main start build=corlix-safety-runtime-20260428-2355"});
    runner.hold->set();
    // await drives the event loop until the task ends; true means start-up reached readiness.
    EXPECT_TRUE(await(std::move(startUp)));
    EXPECT_GT(runner.requests().size(), 1);  // the rest of the hardening ran after it
    EXPECT_EQ(clientLogMessages(drive), (QStringList{"main start build=corlix-safety-runtime-20260428-2355", "main startupReady=true"}));
}

// The callback builds a component that reads an undefined name. The resulting QML error must reach
// stdout under the "[ui-build]" prefix, while the client log keeps only its two start-up lines.
TEST(AppMain, ScreenErrorsGoToTheDebugOutputOnly) {
    test::TempDrive drive;
    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);
    test::ScriptedProcessRunner runner;
    QQmlEngine engine;
    ::testing::internal::CaptureStdout();
    await(runAppMain(engine, [&] {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { width: undefinedThing.width }", QUrl(u"qrc:/Broken.qml"_s));
        // create() may return null for a failing component, and deleting null does nothing, so
        // either outcome is handled.
        delete component.create();
    }));
    // Delivers queued engine warnings before stdout capture is stopped.
    QCoreApplication::processEvents();
    const QString printed = QString::fromStdString(::testing::internal::GetCapturedStdout());

    EXPECT_TRUE(printed.contains(u"[ui-build] uncaught error:"_s)) << qPrintable(printed);
    EXPECT_TRUE(printed.contains(u"undefinedThing"_s)) << qPrintable(printed);
    EXPECT_EQ(clientLogMessages(drive).size(), 2);
}

// No log directory is made beforehand, and the interface callback throws. The task resolves to
// false instead of rethrowing, the error is printed under the guarded-scope prefix, and only the
// ready line, written after the hardening created the directory, reaches the log.
TEST(AppMain, ErrorsOfTheSequenceLandInTheGuardedScope) {
    test::TempDrive drive;
    test::ScriptedProcessRunner runner;
    QQmlEngine engine;
    ::testing::internal::CaptureStdout();
    const bool ready = await(runAppMain(engine, [] { throw std::runtime_error("root failed to build"); }));
    const QString printed = QString::fromStdString(::testing::internal::GetCapturedStdout());
    EXPECT_FALSE(ready);
    EXPECT_TRUE(printed.startsWith(u"[guarded-scope] uncaught error: root failed to build\n"_s)) << qPrintable(printed);
    // The hardening still ran to its end (it made the log's directory on the way).
    EXPECT_EQ(clientLogMessages(drive), QStringList{"main startupReady=true"});
}

TEST(AppMain, EngineHookHandlesEscapedErrorsOnceInstalled) {
    ::testing::internal::CaptureStdout();
    // handleUncaughtEngineError reports true once the hook is installed, and it prints the message
    // under the engine-dispatcher prefix.
    installEngineErrorHook();
    EXPECT_TRUE(handleUncaughtEngineError(u"boom"_s));
    const QString printed = QString::fromStdString(::testing::internal::GetCapturedStdout());
    EXPECT_TRUE(printed.startsWith(u"[engine-dispatcher] uncaught error: boom\n"_s));
}

}  // namespace
}  // namespace vantrel
