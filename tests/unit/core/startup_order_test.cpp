// The window's start-up with the real root and bootstrap, the real stores and tools: the
// root comes up while the hardening runs, and nothing touches the state locations before the
// hardening has finished.

#include "app/core/app_main.h"
#include "app/core/corlix_app_state.h"
#include "app/foundation/async_event.h"
#include "platform/process_runner.h"
#include "tests/support/screen_test_bed.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QQmlEngine>
#include <QTest>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ScreenTestBed;

const QString kMainStart = u"main start build=corlix-safety-runtime-20260428-2355"_s;

// The real tools, every command recorded. With `holdFirst` the first command waits until
// the test releases it: a stand-in that takes as long as the test wants.
class RecordingTools : public ProcessRunner {
public:
    explicit RecordingTools(bool holdFirst) : _holdFirst(holdFirst) {}

    QCoro::Task<ProcessResult> run(ProcessRequest request) override {
        _commandLines << request.commandLine();
        if (_holdFirst && _commandLines.size() == 1) {
            const std::shared_ptr<AsyncEvent> release = _release;
            co_await release->wait();
        }
        const ProcessResult result = co_await _tools.run(std::move(request));
        co_return result;
    }

    bool holding() const { return _holdFirst && !_commandLines.isEmpty() && !_release->isSet(); }
    void release() { _release->set(); }
    const QStringList &commandLines() const { return _commandLines; }

private:
    bool _holdFirst;
    std::shared_ptr<AsyncEvent> _release = AsyncEvent::create();
    QStringList _commandLines;
    SystemProcessRunner _tools;
    Override _override{*this};
};

// The window's start-up as the engine runs it, with the root made on the test bed.
struct WindowStartUp {
    explicit WindowStartUp(const ScreenTestBed &bed)
        : task(runAppMain(engine, [this, &bed] {
            app = std::make_unique<CorlixAppState>(bed.environment());
            app->start();
            app->bootstrap()->load();
        })) {}

    // Lets the bootstrap through its loading minimum once it waits there.
    void passLoadingMinimum(ScreenTestBed &bed) const {
        ASSERT_TRUE(QTest::qWaitFor([&] { return bed.clock->pendingCount() > 0; }));
        bed.clock->advance(AppBootstrapState::kMinimumLoading);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->bootstrap()->loading(); }));
    }

    QQmlEngine engine;
    std::unique_ptr<CorlixAppState> app;
    QCoro::Task<bool> task;
};

TEST(StartupOrder, ASlowHardeningStepHoldsTheStoresButNotTheRoot) {
    ScreenTestBed bed;
    bed.storeSession();
    bed.drive.writeFile(ScreenTestBed::kPendingAction, "disconnect");
    bed.drive.writeFile(ScreenTestBed::kPrefs, R"({"themeMode":"dark"})");
    RecordingTools tools(true);

    WindowStartUp startUp(bed);
    ASSERT_TRUE(tools.holding());

    // The root is up and shows the loading screen while the hardening's first tool still runs;
    // no store has started a tool of its own or read a file.
    ASSERT_TRUE(startUp.app);
    EXPECT_EQ(startUp.app->bootstrap()->screen(), u"loading"_s);
    EXPECT_EQ(tools.commandLines().size(), 1) << qPrintable(tools.commandLines().join(u'\n'));
    EXPECT_EQ(bed.backend->disconnects, 0);
    EXPECT_EQ(bed.clientLog(), QStringList{kMainStart});
    bed.clock->advance(300ms);  // the slow step takes 300 ms of the loading screen's minimum

    tools.release();
    EXPECT_TRUE(test::await(std::move(startUp.task)));
    startUp.passLoadingMinimum(bed);

    EXPECT_EQ(bed.clock->sleeps, QList{AppBootstrapState::kMinimumLoading - 300ms});
    EXPECT_EQ(startUp.app->bootstrap()->screen(), u"gate"_s);
    EXPECT_EQ(bed.backend->disconnects, 1);
    EXPECT_FALSE(bed.exists(ScreenTestBed::kPendingAction));
    EXPECT_TRUE(QTest::qWaitFor([&] { return startUp.app->dark(); }));
    EXPECT_EQ(bed.clientLog(), (QStringList{kMainStart, u"main startupReady=true"_s, u"bootstrap load start"_s,
                                            u"bootstrap session=present"_s, u"bootstrap ready screen=gate"_s}));
}

TEST(StartupOrder, AFailingStepEndsTheHardeningAndTheBootstrapGoesOn) {
    ScreenTestBed bed;
    // A file where the state directory belongs: it cannot be made, so the hardening stops there.
    const QString stateDir = u"C:\\ProgramData\\Corlix\\state"_s;
    QDir(bed.drive.native(stateDir)).removeRecursively();
    bed.drive.writeFile(stateDir, "in the way");
    RecordingTools tools(false);

    WindowStartUp startUp(bed);
    EXPECT_TRUE(test::await(std::move(startUp.task)));
    startUp.passLoadingMinimum(bed);

    EXPECT_EQ(startUp.app->bootstrap()->screen(), u"auth"_s);
    EXPECT_EQ(bed.backend->disconnects, 1);
    EXPECT_EQ(bed.clientLog(), (QStringList{kMainStart, u"main startupReady=true"_s, u"bootstrap load start"_s, u"bootstrap session=none"_s,
                                            u"bootstrap ready screen=auth"_s}));
    // The steps after the state directory never ran: the configuration directory was not touched.
    EXPECT_FALSE(tools.commandLines().contains(u"attrib -H -S -R C:\\ProgramData\\Corlix"_s))
        << qPrintable(tools.commandLines().join(u'\n'));
}

TEST(StartupOrder, VantrelctlHardenRepeatsTheOpeningLinesAndEnds) {
    test::TempDrive drive;
    drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s);
    QProcess ctl;
    ctl.start(u"" VANTREL_CTL_BINARY ""_s, {u"harden"_s});
    ASSERT_TRUE(ctl.waitForFinished(60000)) << "vantrelctl harden did not end";
    EXPECT_EQ(ctl.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(ctl.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << qPrintable(lines.join(u'\n'));
    EXPECT_TRUE(lines[0].endsWith(u"] UI "_s + kMainStart)) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].endsWith(u"] UI main startupReady=true"_s)) << qPrintable(lines[1]);
}

}  // namespace
}  // namespace vantrel
