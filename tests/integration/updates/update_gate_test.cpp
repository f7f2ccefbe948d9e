// The shell's update gate: a required update announced at start-up and taken to the updates
// page, which then downloads and starts it by itself; the dismissal of an optional prompt
// per version; the manifests that never prompt.

#include "app/updates/update_gate.h"
#include "app/core/root_shell_state.h"
#include "app/foundation/key_value_store.h"
#include "tests/integration/updates/private_key_value_store.h"
#include "tests/integration/updates/update_test_bed.h"
#include "tests/support/scripted_http_server.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

const auto *const kPrivateStore = ::testing::AddGlobalTestEnvironment(new test::PrivateKeyValueStore);

class UpdateGateTest : public ::testing::Test {
protected:
    // The dismissed version persists in the key-value store between the tests of this binary, so
    // each test clears it first.
    UpdateGateTest() { vantrelKeyValueStore()->remove(u"vantrel.update_prompt.dismissed.windows.stable"_s); }

    // Runs one silent check to its end, or until its prompt is open.
    void check(UpdateGate &gate) {
        // The check is started without waiting for it. A check whose prompt is open keeps running,
        // so the wait ends on either condition, within 15 seconds.
        startDetached(u"check"_s, gate._checkRequiredUpdateSilently());
        EXPECT_TRUE(QTest::qWaitFor([&] { return gate.promptOpen() || !gate.checkRunning(); }, 15000));
    }
    void publish(const QStringList &arguments) { t.service.op(QStringList{u"publish-update"_s} + arguments); }

    // `route` and `gate` are built from `t.context`, so `t` must be declared first.
    test::UpdateTestBed t;
    UpdatesRoute route{t.context};
    UpdateGate gate{t.context, route};
};

TEST_F(UpdateGateTest, ARequiredUpdateIsAnnouncedAtStartUpAndInstalledFromThePrompt) {
    // Four changelog entries are published, while the prompt shows only the first three.
    publish({u"--version"_s, u"0.2.42"_s, u"--required"_s, u"--changelog"_s, u"Первое"_s, u"--changelog"_s, u"Второе"_s, u"--changelog"_s,
             u"Третье"_s, u"--changelog"_s, u"Четвёртое"_s});
    ShellInputs inputs;
    inputs.session = t.bed.session();
    // The shell builds its own gate and route, and the fixture's gate plays no part in this test.
    RootShellState shell(std::move(inputs), t.bed.environment());
    UpdateGate &shellGate = *shell.updateGate();

    // The shell's first frame starts the silent check that leads to the prompt.
    shell.frameShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shellGate.promptOpen(); }, 15000));
    EXPECT_EQ(shellGate.promptHeading(), u"Важное обновление"_s);
    EXPECT_EQ(shellGate.promptVersionLine(), u"Windows · 0.2.42"_s);
    EXPECT_EQ(shellGate.promptChangelog(), QStringList({u"Первое"_s, u"Второе"_s, u"Третье"_s}));
    ASSERT_TRUE(shellGate.promptCanDownload());

    shellGate.acceptPrompt();
    EXPECT_FALSE(shellGate.promptOpen());
    EXPECT_FALSE(UpdateGate::_isUpdatePromptDismissed(*shell.updates()->page()->manifest())) << "updating is no dismissal";
    UpdatesPageState *page = shell.updates()->page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->headerTitle(), u"Требуется обновление"_s);
    EXPECT_EQ(page->actionLead(), u"Это критическое обновление."_s);
    // Accepting the prompt only opens the page. The automatic download starts with the page's
    // first frame, one step below.
    EXPECT_FALSE(page->busy()) << "it waits for the page's first frame";
    page->frameShown();
    EXPECT_TRUE(page->autoStartAttempted());
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->status() == u"Установщик запущен."_s; }, 30000)) << page->installError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.installerLog() == u"installed 0.2.42\n"_s; }, 5000))
        << "the development service's own installer ran";
    // A second frame of the same page must not start the installer again. The start record counts
    // one "via=" entry per start.
    page->frameShown();
    EXPECT_EQ(t.startRecord().count(u"via="_s), 1) << "the automatic start runs once per page";
}

TEST_F(UpdateGateTest, AClosedPromptStaysClosedForItsVersionOnly) {
    publish({u"--version"_s, u"0.2.43"_s});
    check(gate);
    ASSERT_TRUE(gate.promptOpen());
    EXPECT_EQ(gate.promptHeading(), u"Доступно обновление"_s);

    // A second check while the prompt is open starts nothing new, and the first check goes on
    // running until the prompt closes.
    check(gate);  // back in the foreground while the prompt is open
    EXPECT_TRUE(gate.promptOpen());
    EXPECT_TRUE(gate.checkRunning()) << "still the first check";

    // Closing the prompt ends the check and stores the version as dismissed. It does not open the
    // updates page.
    gate.closePrompt();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gate.checkRunning(); }));
    EXPECT_EQ(vantrelKeyValueStore()->value(u"vantrel.update_prompt.dismissed.windows.stable"_s).toString(), u"0.2.43"_s);
    EXPECT_EQ(route.page(), nullptr);

    check(gate);
    EXPECT_FALSE(gate.promptOpen()) << "the same version stays silent";

    // Dismissal is kept for each version, so a newer published version opens the prompt again.
    publish({u"--version"_s, u"0.2.44"_s});
    check(gate);
    EXPECT_TRUE(gate.promptOpen()) << "a later version prompts again";
    EXPECT_EQ(gate.promptVersionLine(), u"Windows · 0.2.44"_s);
}

TEST_F(UpdateGateTest, ManifestsThatNeverPrompt) {
    struct Case {
        const char *name;
        QByteArray body;
        bool prompts;
    };
    // Only the rows with an empty platform and a bare manifest without the wrapper prompt. A
    // version with a suffix, "updateAvailable" set to "no", another platform and an array do not.
    const Case cases[] = {
        {"no update", R"({"manifest": {"latestVersion": "0.2.39-windows-clean-server-ui"}})", false},
        {"held by rollout", R"({"manifest": {"latestVersion": "0.2.40", "updateAvailable": "no"}})", false},
        {"another platform", R"({"manifest": {"platform": "android", "latestVersion": "0.2.40"}})", false},
        {"an empty platform", R"({"manifest": {"platform": "", "latestVersion": "0.2.40"}})", true},
        {"the manifest itself", R"({"latestVersion": "0.2.40"})", true},
        {"not an object", R"(["0.2.40"])", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets its own server with the service's certificate, so the client trusts it.
        // The scope points the API at that server for this row only.
        test::ScriptedHttpServer api(0, t.service.tls());
        api.answer("/api/v1/updates/manifest", test::ScriptedAnswer::json(200, row.body));
        const ApiTestScope scope(ApiDeploymentSettings{api.baseUrl(), QString(), QString(), 18000, t.service.tls().certificateFile});
        UpdatesRoute ownRoute(t.context);
        UpdateGate ownGate(t.context, ownRoute);
        check(ownGate);
        EXPECT_EQ(ownGate.promptOpen(), row.prompts);
        // Each check asks for the manifest exactly once.
        EXPECT_EQ(api.count("/api/v1/updates/manifest"), 1);
        // A check with its prompt open keeps running until the prompt closes, so the row closes it
        // before its gate goes away.
        ownGate.closePrompt();
    }
}

}  // namespace
}  // namespace vantrel
