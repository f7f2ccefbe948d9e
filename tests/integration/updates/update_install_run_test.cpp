// The shell's one update run: it outlives the page that started it (closing the page mid-
// download touches nothing of the page; the page opened again shows the run), nothing starts
// a second download or installer while it runs, the update prompt stays closed meanwhile,
// and the shell going away cancels a running download without leaving a file.
//
// The binary runs with freed memory overwritten (see CMakeLists.txt), so a read of a page
// that is gone does not pass unnoticed.

#include "app/updates/update_gate.h"
#include "tests/integration/updates/download_test_bed.h"
#include "tests/integration/updates/private_key_value_store.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ScriptedAnswer;

const auto *const kPrivateStore = ::testing::AddGlobalTestEnvironment(new test::PrivateKeyValueStore);

constexpr qint64 kMiB = 1024 * 1024;

class UpdateInstallRunTest : public ::testing::Test {
protected:
    UpdateInstallRunTest() {
        t.server.answer(test::DownloadTestBed::kPath, ScriptedAnswer::held(200, installer, kMiB));
        t.server.answer("/api/v1/updates/manifest", ScriptedAnswer::json(200, t.manifestAnswer(manifest)));
    }

    // The page's button; the download then waits for the test to release its second half.
    UpdatesPageState *startOnPage() {
        t.route.open(manifest, false);
        UpdatesPageState *page = t.route.page();
        page->downloadAndInstall();
        EXPECT_TRUE(t.waitFor([&] { return page->status() == u"Скачивание: 1.0 из 2.0 МБ"_s; }));
        return page;
    }
    int downloads() const { return t.server.count(test::DownloadTestBed::kPath); }

    test::DownloadTestBed t;
    const QByteArray installer = test::DownloadTestBed::installerScript(2 * kMiB);
    const VantrelUpdateManifest manifest = t.offer(installer);
};

TEST_F(UpdateInstallRunTest, ClosingThePageMidDownloadLeavesTheDownloadAndTouchesNothingOfThePage) {
    const QPointer<UpdatesPageState> first = startOnPage();
    t.route.close();
    ASSERT_TRUE(t.waitFor([&] { return first.isNull(); })) << "the page is gone";
    EXPECT_TRUE(t.run().running());

    t.route.openOrdinary();
    UpdatesPageState *again = t.route.page();
    ASSERT_TRUE(t.waitFor([&] { return !again->loading(); }));
    EXPECT_TRUE(again->busy()) << "the page opened again shows the run";
    EXPECT_EQ(again->installButtonText(), u"Обновление загружается..."_s);
    EXPECT_FALSE(again->installEnabled());

    t.route.close();
    ASSERT_TRUE(t.waitFor([&] { return t.route.page() == nullptr; }));
    t.server.releaseHeld();
    ASSERT_TRUE(t.waitFor([&] { return !t.run().running(); }));
    EXPECT_EQ(t.run().error(), std::nullopt);
    EXPECT_EQ(t.run().status(), u"Установщик запущен."_s);
    EXPECT_EQ(t.startRecord().count(u" via=/bin/sh"_s), 1) << t.startRecord().toStdString();

    // The clean-up after the start runs on the shell's clock, with no page at all.
    QFile installed(t.downloads() + u"/Vantrel_Setup_0.2.40.exe"_s);
    ASSERT_TRUE(installed.open(QIODevice::ReadWrite));
    ASSERT_TRUE(installed.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-601), QFileDevice::FileModificationTime));
    installed.close();
    t.bed.clock->advance(UpdateInstallRun::kPostInstallCleanupDelay);
    EXPECT_TRUE(t.waitFor([&] { return t.downloadedFiles().isEmpty(); }));
}

TEST_F(UpdateInstallRunTest, WhileADownloadRunsNothingStartsASecondOneAndThePromptStaysClosed) {
    UpdatesPageState *page = startOnPage();
    page->downloadAndInstall();
    EXPECT_FALSE(t.run().start(manifest));

    // The prompt's way: the page again, starting by itself.
    t.route.open(manifest, true);
    t.route.page()->frameShown();
    EXPECT_FALSE(t.route.page()->autoStartAttempted()) << "busy: no automatic start";

    UpdateGate gate(t.context, t.route);
    startDetached(u"check"_s, gate._checkRequiredUpdateSilently());
    EXPECT_FALSE(gate.checkRunning()) << "back in the foreground during the download: the check ends at once";
    EXPECT_FALSE(gate.promptOpen());
    EXPECT_EQ(t.server.count("/api/v1/updates/manifest"), 0) << "not even asked";

    t.server.releaseHeld();
    ASSERT_TRUE(t.waitFor([&] { return !t.run().running(); }));
    EXPECT_EQ(downloads(), 1);
    EXPECT_EQ(t.startRecord().count(u" via=/bin/sh"_s), 1);

    startDetached(u"check"_s, gate._checkRequiredUpdateSilently());
    EXPECT_TRUE(t.waitFor([&] { return gate.promptOpen(); })) << "once the run has ended, the prompt may come again";
}

TEST_F(UpdateInstallRunTest, TheShellGoingAwayCancelsARunningDownload) {
    auto context = std::make_unique<ShellContext>(t.bed.session(), t.bed.environment());
    auto route = std::make_unique<UpdatesRoute>(*context);
    ASSERT_TRUE(route->installRun().start(manifest));
    ASSERT_TRUE(t.waitFor([&] { return route->installRun().status() == u"Скачивание: 1.0 из 2.0 МБ"_s; }));
    ASSERT_EQ(t.downloadedFiles(), QStringList{u"Vantrel_Setup_0.2.40.exe.download"_s});

    route.reset();
    EXPECT_TRUE(t.waitFor([&] { return t.downloadedFiles().isEmpty(); })) << "the partial file goes with the run";
    EXPECT_EQ(t.startRecord(), QString()) << "nothing started";
}

}  // namespace
}  // namespace vantrel
