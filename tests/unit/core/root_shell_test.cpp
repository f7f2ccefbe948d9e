// The signed-in shell's frame with the real preference store on a throwaway drive: applying
// the stored choices, the debounced save and its key order, disposal, the language sheet,
// tabs, toasts and the return to the foreground.

#include "app/core/root_shell_state.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_process_runner.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ScreenTestBed;

// The shell's kept choices as the preferences record would hold them.
Prefs choicesOf(const RootShellState &shell) {
    // Starts from a default Prefs and lets each sub-state write its own fields. Comparing the
    // result with Prefs().copyWith(expected) therefore checks exactly what the shell applied, and
    // fields nobody stores stay at their defaults.
    Prefs prefs;
    prefs.language = shell.language();
    shell.catalogue()->storePrefs(prefs);
    shell.splitTunnel()->storePrefs(prefs);
    shell.tariff()->storePrefs(prefs);
    return prefs;
}

// Fixture sharing one ScreenTestBed, with its throwaway drive, fake clock and session, across the
// helpers and tests.
class RootShellTest : public ::testing::Test {
protected:
    // connectOnStart true stands for a start by the system, which changes how the first foreground
    // event is counted.
    std::unique_ptr<RootShellState> makeShell(bool connectOnStart = false) {
        ShellInputs inputs;
        inputs.session = bed.session();
        inputs.themeMode = u"light"_s;
        inputs.connectOnStart = connectOnStart;
        return std::make_unique<RootShellState>(std::move(inputs), bed.environment());
    }
    // The pending VPN action check having run is taken as the end of loading. If qWaitFor times
    // out, the EXPECT fails but the shell is still returned.
    std::unique_ptr<RootShellState> loadedShell() {
        auto shell = makeShell();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->pendingVpnActionChecked(); }));
        return shell;
    }
    QByteArray storedPrefs() const { return bed.drive.readFile(ScreenTestBed::kPrefs); }

    ScreenTestBed bed;
};

// Each row writes one raw record and lists only fields that differ from defaults. An unknown
// server id falls back to "auto". An empty social list becomes telegram and instagram. "myspace"
// is dropped from the list. devices 9 is capped to 5 and trafficGb 0.2 is raised to 1.0. An
// unknown pack is ignored, and the selected apps become steam and telegram. An unoffered language
// keeps the default.
TEST_F(RootShellTest, StoredChoicesAreAppliedWithinTheirBounds) {
    struct Case {
        const char *stored;
        Prefs::Changes expected;
    };
    const Case cases[] = {
        {R"({"serverId":"nl-ams-2"})", {.serverId = u"nl-ams-2"_s}},
        {R"({"serverId":"gone-1"})", {.serverId = u"auto"_s}},
        {R"({"socialOnlyEnabled":true,"socialOnlyApps":[]})",
         {.socialOnlyEnabled = true, .socialOnlyApps = QStringList{u"telegram"_s, u"instagram"_s}}},
        {R"({"socialOnlyApps":["youtube","myspace","telegram"]})", {.socialOnlyApps = QStringList{u"youtube"_s, u"telegram"_s}}},
        {R"({"socialOnlyApps":["discord","instagram"]})", {.socialOnlyApps = QStringList{u"discord"_s, u"instagram"_s}}},
        {R"({"devices":9,"trafficGb":0.2})", {.trafficGb = 1.0, .devices = 5}},
        {R"({"trafficPack":"gb999","selectedApps":["steam","icq"]})", {.selectedApps = QStringList{u"steam"_s, u"telegram"_s}}},
        {R"({"language":"English","optNoAds":false,"optDedicatedIp":true,"optAutoRenew":false})",
         {.optDedicatedIp = true, .optAutoRenew = false}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.stored);
        // A bed per row shadows the fixture's, so each row starts from its own empty drive and its
        // own prefs file.
        ScreenTestBed bed;
        bed.drive.writeFile(ScreenTestBed::kPrefs, row.stored);
        ShellInputs inputs;
        inputs.session = bed.session();
        RootShellState shell(std::move(inputs), bed.environment());
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.pendingVpnActionChecked(); }));

        EXPECT_EQ(choicesOf(shell), Prefs().copyWith(row.expected));
        // The selected server's autoMode flag must agree with the id being "auto", including after
        // a fallback.
        EXPECT_EQ(shell.catalogue()->selectedServer().autoMode, shell.catalogue()->selectedServerId() == u"auto"_s);
        // Loading must leave the file byte-for-byte as written, including unknown and out-of-range
        // fields.
        EXPECT_EQ(storedPrefs(), QByteArray(row.stored)) << "loading writes nothing";
    }
}

// Social-only routing for discord plus a custom DNS list are stored. Loading copies the
// provisioned file to a base copy, then rewrites the managed file: a DNS line is put first in
// [Interface], AllowedIPs is narrowed to the discord ranges, and other lines keep their order.
TEST_F(RootShellTest, LoadedPreferencesRebuildTheManagedFileForTheRoutingModeAndDns) {
    const QByteArray provisioned = "[Interface]\nPrivateKey = k\n[Peer]\nAllowedIPs = 0.0.0.0/0\nEndpoint = 10.77.0.31:51820\n";
    bed.drive.writeFile(ScreenTestBed::kPrefs, R"({"socialOnlyEnabled":true,"socialOnlyApps":["discord"],"customDnsServers":["9.9.9.9"]})");
    bed.drive.writeFile(ScreenTestBed::kManagedConfig, provisioned);

    auto shell = loadedShell();

    EXPECT_EQ(bed.drive.readFile(u"C:\\ProgramData\\Corlix\\CorlixDev1.base.conf"_s), provisioned) << "seeded from the managed file";
    EXPECT_EQ(bed.drive.readFile(ScreenTestBed::kManagedConfig),
              "[Interface]\nDNS = 9.9.9.9\nPrivateKey = k\n[Peer]\n"
              "AllowedIPs = 162.159.128.0/17, 66.22.192.0/18\nEndpoint = 10.77.0.31:51820\n");
}

// Changes come at 0, 150 and 300 ms, and each change restarts the save timer. Nothing is written
// at 649 ms, and the write comes at 650 ms, which is 350 ms after the last change. Keys already in
// the file (themeMode, future) stay first, and the shell's keys follow in a fixed order.
TEST_F(RootShellTest, BurstsOfChangesAreSavedOnce350MillisecondsAfterTheLast) {
    bed.drive.writeFile(ScreenTestBed::kPrefs, R"({"themeMode":"dark","future":1})");
    auto shell = loadedShell();
    SplitTunnelState &routing = *shell->splitTunnel();
    // The connection health monitor's next round is always due; the burst adds only its own.
    const auto idle = bed.clock->pendingCount();

    routing.setSocialOnlyEnabled(true);
    bed.clock->advance(150ms);
    routing.setSocialOnlyApps({SocialApp::discord, SocialApp::youtube});
    bed.clock->advance(150ms);
    routing.setSocialOnlyEnabled(false);
    bed.clock->advance(349ms);
    // A real-time wait lets any write that was wrongly queued finish before the file is checked.
    QTest::qWait(50);
    EXPECT_EQ(storedPrefs(), R"({"themeMode":"dark","future":1})") << "nothing written before 350 ms after the last change";

    bed.clock->advance(1ms);
    // The write completes asynchronously, so the test polls for the language key instead of
    // reading at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedPrefs().contains("language"); }));
    EXPECT_EQ(storedPrefs(),
              u"{\"themeMode\":\"dark\",\"future\":1,\"language\":\"Русский\",\"serverId\":\"auto\","
              u"\"socialOnlyEnabled\":false,\"socialOnlyApps\":[\"discord\",\"youtube\"],\"selectedApps\":[],"
              u"\"trafficPack\":\"gb20\",\"trafficGb\":20.0,\"devices\":1,\"optNoAds\":true,\"optSmartRouting\":true,"
              u"\"optDedicatedIp\":false,\"optAutoRenew\":true,\"leakProtection\":true,\"customDnsServers\":[],"
              u"\"connectOnStart\":false,\"keepVpnOnAcrossRestarts\":false}"_s.toUtf8());
    // Getting back to the idle count shows the debounce reused a single timer and left none
    // behind.
    EXPECT_EQ(bed.clock->pendingCount(), idle) << "one timer, fired once";
}

// The held runner stalls loading, and dispose comes before the release. The stored server and
// devices must never be applied, yet the pending action steps still run.
TEST_F(RootShellTest, DisposalDuringLoadingAppliesNothingAndStillStartsThePendingActionCheck) {
    bed.drive.writeFile(ScreenTestBed::kPrefs, R"({"serverId":"nl-ams-2","devices":3})");
    test::ScriptedProcessRunner runner;
    runner.hold = AsyncEvent::create();
    auto shell = makeShell();
    std::optional<bool> onScreenAtPendingCheck;
    // The step records whether the shell's context was alive when it ran. The optional stays empty
    // if the step never runs, which would also fail the check for false.
    shell->pendingActionSteps().append({u"pending check"_s, [&]() -> QCoro::Task<> {
                                            onScreenAtPendingCheck = shell->context().alive();
                                            co_return;
                                        }});

    shell->dispose();
    runner.hold->set();

    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->pendingVpnActionChecked(); }));
    EXPECT_EQ(onScreenAtPendingCheck, false);
    // Every choice stays at its default, and the server stays the automatic initial selection,
    // because the stored record was discarded.
    EXPECT_EQ(choicesOf(*shell), Prefs());
    EXPECT_EQ(shell->catalogue()->selectedServer(), ServerLocation::automaticInitialSelection());
}

// Setting the language queues a prefs save, and a toast queues its expiry, which adds two timers
// above the monitor's. dispose must cancel all of them, the monitor's included. Later save
// requests must start nothing, so no prefs file ever appears.
TEST_F(RootShellTest, DisposalCancelsEveryTimer) {
    auto shell = loadedShell();
    const auto idle = bed.clock->pendingCount();  // the connection health monitor's next round
    shell->_setLanguage();
    shell->_toast(u"Готово"_s);
    ASSERT_TRUE(shell->prefsSavePending());
    ASSERT_EQ(bed.clock->pendingCount(), idle + 2);

    shell->dispose();

    EXPECT_FALSE(shell->prefsSavePending());
    EXPECT_EQ(bed.clock->pendingCount(), 0);
    shell->_schedulePrefsSave();
    EXPECT_EQ(bed.clock->pendingCount(), 0) << "a disposed shell starts no timer";
    // Ten simulated seconds, well past the 350 ms debounce, are enough for any surviving save
    // timer to fire.
    bed.clock->advance(10s);
    QTest::qWait(50);
    EXPECT_FALSE(bed.exists(ScreenTestBed::kPrefs));
}

// Only "Русский" is offered. Picking it schedules a save, while a dismiss or a pick of an
// unoffered option schedules none.
TEST_F(RootShellTest, TheLanguageSheetOffersRussianAndSavesOnlyAPick) {
    struct Case {
        const char *name;
        std::function<void(ChoiceSheet &)> close;
        bool saved;
    };
    const Case cases[] = {
        {"picked", [](ChoiceSheet &sheet) { sheet.pick(u"Русский"_s); }, true},
        {"closed otherwise", [](ChoiceSheet &sheet) { sheet.dismiss(); }, false},
        {"an option it does not offer", [](ChoiceSheet &sheet) { sheet.pick(u"English"_s); }, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        auto shell = loadedShell();
        ChoiceSheet &sheet = *shell->choiceSheet();

        shell->pickLanguage();

        ASSERT_TRUE(sheet.open());
        EXPECT_EQ(sheet.title(), u"Язык"_s);
        EXPECT_EQ(sheet.subtitle(), u"Выбери значение"_s);
        EXPECT_EQ(sheet.options(), QStringList{u"Русский"_s});
        EXPECT_EQ(sheet.current(), u"Русский"_s);
        row.close(sheet);
        // A short real wait lets a pick's asynchronous handling schedule its save before it is
        // checked.
        QTest::qWait(20);
        EXPECT_EQ(shell->prefsSavePending(), row.saved);
        if (!row.saved) sheet.dismiss();
    }
}

// Indices are clamped into 0..2, so 7 shows 2 and -1 shows 0. goToTab with no argument lands on
// tab 1.
TEST_F(RootShellTest, TabsStayWithinTheThree) {
    auto shell = makeShell();
    const std::pair<int, int> cases[] = {{2, 2}, {7, 2}, {-1, 0}, {1, 1}};
    for (const auto &[asked, shown] : cases) {
        SCOPED_TRACE(asked);
        shell->setTabIndex(asked);
        EXPECT_EQ(shell->tabIndex(), shown);
    }
    shell->setTabIndex(0);
    shell->goToTab();
    EXPECT_EQ(shell->tabIndex(), 1) << "the plan tab";
}

// Queued toasts show one at a time for four seconds each on the fake clock. The first is still up
// at 3999 ms, the second replaces it at 4000 ms, and after another 4 s the text is empty.
TEST_F(RootShellTest, ToastsFollowOneAnotherFourSecondsEach) {
    auto shell = makeShell();
    ToastQueue &toasts = *shell->toasts();

    shell->_toast(u"Первый"_s);
    shell->_toast(u"Второй"_s);
    EXPECT_EQ(toasts.text(), u"Первый"_s);
    bed.clock->advance(3999ms);
    EXPECT_EQ(toasts.text(), u"Первый"_s);
    bed.clock->advance(1ms);
    EXPECT_EQ(toasts.text(), u"Второй"_s);
    bed.clock->advance(4s);
    EXPECT_EQ(toasts.text(), QString());
}

// Resume steps run only on entering Active from a non-active state. The first Inactive runs
// nothing, Active runs once, a repeated Active is ignored, and Hidden then Active runs again.
// After dispose, no transition runs anything.
TEST_F(RootShellTest, OnlyAReturnToTheForegroundStartsTheResumeWork) {
    auto shell = makeShell();
    int resumes = 0;
    shell->resumeSteps().append({u"count"_s, [&]() -> QCoro::Task<> {
                                     ++resumes;
                                     co_return;
                                 }});
    const std::pair<Qt::ApplicationState, int> steps[] = {
        {Qt::ApplicationInactive, 0}, {Qt::ApplicationActive, 1}, {Qt::ApplicationActive, 1},
        {Qt::ApplicationHidden, 1},   {Qt::ApplicationActive, 2},
    };
    for (const auto &[state, expected] : steps) {
        shell->_didChangeAppLifecycleState(state);
        EXPECT_EQ(resumes, expected) << state;
    }
    shell->_didChangeAppLifecycleState(Qt::ApplicationInactive);
    shell->dispose();
    shell->_didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_EQ(resumes, 2) << "nothing once disposed";
}

// A start by the system runs in the background: its window's first showing is a return.
TEST_F(RootShellTest, AStartBySystemCountsTheFirstShowingAsAReturn) {
    // With connectOnStart the shell begins as if in the background, so its first Active counts as
    // a return and runs the steps once.
    auto shell = makeShell(true);
    int resumes = 0;
    shell->resumeSteps().append({u"count"_s, [&]() -> QCoro::Task<> {
                                     ++resumes;
                                     co_return;
                                 }});
    shell->_didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_EQ(resumes, 1);
}

}  // namespace
}  // namespace vantrel
