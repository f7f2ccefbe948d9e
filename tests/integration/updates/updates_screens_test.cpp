// The updates page and the update prompt on screen, with real state objects and a scripted
// API and download server: what each state shows, what a tap does, and screenshots of every
// state in both themes at both widths.

#include "app/api/api_settings.h"
#include "app/foundation/key_value_store.h"
#include "app/updates/update_gate.h"
#include "app/updates/updates_route.h"
#include "tests/integration/updates/private_key_value_store.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_http_server.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// Registering the environment at static initialization makes its SetUp run before any test in this
// binary. GoogleTest owns the object, and the pointer is never used.
const auto *const kPrivateStore = ::testing::AddGlobalTestEnvironment(new test::PrivateKeyValueStore);

// The same bytes feed both the digest in offer and the bodies the tests serve, so a served
// kInstaller always matches its manifest.
const QByteArray kInstaller(3 * 1024 * 1024, 'v');

// fields follow "platform": "windows", directly, so they must not be empty or the JSON ends in ",
// }".
QByteArray manifestJson(const QByteArray &fields) {
    return R"({"manifest": {"platform": "windows", )" + fields + "}}";
}

class UpdatesScreens : public ::testing::Test {
protected:
    // A dismissal left behind by an earlier test would keep the prompt from showing.
    UpdatesScreens() { vantrelKeyValueStore()->remove(u"vantrel.update_prompt.dismissed.windows.stable"_s); }

    // extra goes right after the changelog array, so it must start with a comma, e.g. R"(,
    // "required": true)". file is appended to /downloads/, so offer({}, "Stalled.exe") points at
    // base/downloads/Stalled.exe.
    QByteArray offer(const QByteArray &extra, const QByteArray &file = "Vantrel_Setup_0.2.40.exe") const {
        const QByteArray digest = QCryptographicHash::hash(kInstaller, QCryptographicHash::Sha256).toHex();
        return manifestJson(R"("latestVersion": "0.2.40", "sha256": ")" + digest + R"(", "downloadUrl": ")" + server.baseUrl().toUtf8() +
                            "/downloads/" + file +
                            R"(", "changelog": ["Быстрее подключение к серверам", "Исправлен вылет при выходе из трея"])" + extra);
    }
    // A new page on a new screen: the screen of the page it replaces goes first.
    UpdatesPageState *openPage(const QByteArray &manifestAnswer) {
        server.answer("/api/v1/updates/manifest", test::ScriptedAnswer::json(200, manifestAnswer), 1);
        showPage();
        EXPECT_TRUE(gui().waitFor([&] { return !route.page()->loading(); }, 15000));
        gui().settle();
        return route.page();
    }
    test::GuiHarness &gui() { return *_gui; }
    // One harness at a time: the old one goes first.
    void newScreen() {
        _gui.reset();
        _gui = std::make_unique<test::GuiHarness>();
    }
    void showPage() {
        newScreen();
        // openOrdinary creates the route's page, and it is handed to the screen as its pageState.
        route.openOrdinary();
        gui().show(u"UpdatesPage"_s, {{u"pageState"_s, QVariant::fromValue(route.page())}});
    }

    // Members are built in this order: TMPDIR points into temp, the TLS files are written there,
    // the server uses them, and the API scope is set to the server's URL and certificate. _gui is
    // built last and so destroyed first.
    test::ScreenTestBed bed;
    QTemporaryDir temp;
    test::ScopedEnv tmpDir{"TMPDIR", temp.path()};
    test::TlsIdentity tls = test::TlsIdentity::selfSigned(temp.path());
    test::ScriptedHttpServer server{0, tls};
    ApiTestScope scope{ApiDeploymentSettings{server.baseUrl(), QString(), QString(), 18000, tls.certificateFile}};
    ShellContext context{bed.session(), bed.environment()};
    UpdatesRoute route{context};
    std::unique_ptr<test::GuiHarness> _gui = std::make_unique<test::GuiHarness>();
};

TEST_F(UpdatesScreens, WhileTheManifestLoadsOnlyAnIndicatorShows) {
    // The manifest request never answers, so the page stays in loading for the whole test.
    server.answer("/api/v1/updates/manifest", test::ScriptedAnswer::hang());
    showPage();
    gui().settle();
    EXPECT_TRUE(gui().isShown(u"updatesLoading"_s));
    EXPECT_FALSE(gui().isShown(u"updatesHeader"_s));
    EXPECT_FALSE(gui().find(u"updatesRefresh"_s)->isEnabled());
    gui().screenshots(u"updates-loading"_s);
}

TEST_F(UpdatesScreens, HeaderAndStatusLinesFollowTheManifest) {
    struct Case {
        const char *shot;
        QByteArray answer;
        QString title;
        bool serverVersionGood;
        bool actionCard;
        bool wrongFile;
    };
    // A version of 0.2.40 with updateAvailable false still reads as current. A string "required"
    // with no downloadUrl reads as required, yet it is not a wrong file.
    const Case cases[] = {
        {"updates-current", manifestJson(R"("latestVersion": "0.2.39-windows-clean-server-ui", "sha256": "ab")"), u"Версия актуальна"_s,
         true, false, false},
        {"updates-rollout", manifestJson(R"("latestVersion": "0.2.40", "updateAvailable": false)"), u"Версия актуальна"_s, true, false,
         false},
        {"updates-offered", offer({}), u"Есть новая версия"_s, false, true, false},
        {"updates-required", offer(R"(, "required": true)"), u"Требуется обновление"_s, false, true, false},
        {"updates-no-link", manifestJson(R"("latestVersion": "0.2.40", "required": "yes")"), u"Требуется обновление"_s, false, true, false},
        {"updates-wrong-file", offer({}, "get.php?file=Setup.exe"), u"Есть новая версия"_s, false, true, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.shot);
        UpdatesPageState *page = openPage(row.answer);
        EXPECT_EQ(gui().find(u"updatesHeader"_s)->property("title").toString(), row.title);
        EXPECT_EQ(gui().find(u"updatesServerVersion"_s)->property("good").toBool(), row.serverVersionGood);
        EXPECT_EQ(gui().isShown(u"updatesInstallButton"_s), row.actionCard);
        // The button's enabled state must follow the page's installEnabled, whatever that is in
        // each case.
        EXPECT_EQ(gui().find(u"updatesInstallButton"_s)->isEnabled(), page->installEnabled());
        EXPECT_EQ(gui().isShown(u"updatesWrongFile"_s), row.wrongFile) << "a missing link is not a wrong file";
        EXPECT_EQ(gui().isShown(u"updatesDigest"_s), page->digestReceived());
        gui().screenshots(QString::fromLatin1(row.shot));
    }
}

TEST_F(UpdatesScreens, ALoadErrorReplacesTheStatusCard) {
    // A JSON array where an object is expected produces the load error.
    openPage("[]");
    EXPECT_EQ(gui().text(u"updatesLoadError"_s), u"Некорректный ответ updates/manifest."_s);
    EXPECT_FALSE(gui().isShown(u"updatesServerVersion"_s));
    gui().screenshots(u"updates-load-error"_s);

    // The new answer is set before the click, so the refresh gets the offer.
    server.answer("/api/v1/updates/manifest", test::ScriptedAnswer::json(200, offer({})), 1);
    gui().click(u"updatesRefresh"_s);
    EXPECT_TRUE(gui().waitFor([&] { return gui().isShown(u"updatesInstallButton"_s); }, 15000)) << "Проверить asks again";
    EXPECT_FALSE(gui().isShown(u"updatesLoadError"_s));
}

TEST_F(UpdatesScreens, TheButtonDownloadsWithProgressAndShowsTheOutcome) {
    server.answer("/downloads/Stalled.exe", test::ScriptedAnswer::stall(200, kInstaller.left(1024 * 1024)));
    UpdatesPageState *page = openPage(offer({}, "Stalled.exe"));
    gui().click(u"updatesInstallButton"_s);
    // Everything the stalled server sends has arrived (it announces 100 bytes more).
    ASSERT_TRUE(gui().waitFor([&] { return page->status() == u"Скачивание: 1.0 из 1.0 МБ"_s; }, 15000)) << page->status().toStdString();
    gui().settle();
    EXPECT_TRUE(gui().isShown(u"updatesProgress"_s));
    EXPECT_EQ(gui().text(u"updatesStatus"_s), u"Скачивание: 1.0 из 1.0 МБ"_s);
    EXPECT_EQ(gui().text(u"updatesInstallButton"_s), u"Обновление загружается..."_s);
    EXPECT_FALSE(gui().find(u"updatesInstallButton"_s)->isEnabled());
    gui().screenshots(u"updates-downloading"_s);

    // Nothing more comes: 30 s without a byte end the download, and a new one may start.
    bed.clock->advance(std::chrono::seconds(30));
    ASSERT_TRUE(gui().waitFor([&] { return !page->busy(); }, 15000));
    gui().settle();
    EXPECT_EQ(gui().text(u"updatesInstallError"_s),
              u"Скачивание обновления остановилось: сервер уже 30 секунд ничего не присылает. Попробуй ещё раз позже."_s);
    EXPECT_FALSE(gui().isShown(u"updatesProgress"_s));
    gui().screenshots(u"updates-stalled"_s);

    // A body that is not what the manifest announced.
    server.answer("/downloads/Vantrel_Setup_0.2.40.exe", test::ScriptedAnswer::json(200, "not the installer"));
    // openPage builds a new screen, and the stalled page's screen goes first.
    page = openPage(offer({}));
    gui().click(u"updatesInstallButton"_s);
    ASSERT_TRUE(gui().waitFor([&] { return !page->installError().isEmpty(); }, 15000));
    gui().settle();
    EXPECT_EQ(gui().text(u"updatesInstallError"_s), u"SHA256 обновления не совпал. Установка остановлена."_s);
    EXPECT_FALSE(gui().isShown(u"updatesProgress"_s));
    EXPECT_EQ(gui().text(u"updatesInstallButton"_s), u"Обновить Vantrel"_s);
    gui().screenshots(u"updates-error"_s);
}

TEST_F(UpdatesScreens, ThePromptIsWordedByKindAndItsButtonsAct) {
    struct Case {
        const char *shot;
        QByteArray answer;
        QString heading;
    };
    const Case cases[] = {
        {"update-prompt", offer({}), u"Доступно обновление"_s},
        {"update-prompt-required", offer(R"(, "required": true)"), u"Важное обновление"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.shot);
        // Each gate is declared before its harness and the harness is reset at the end of the
        // iteration, so the screen never outlives the gate it shows.
        UpdateGate gate(context, route);
        newScreen();  // goes before the gate does
        server.answer("/api/v1/updates/manifest", test::ScriptedAnswer::json(200, row.answer), 1);
        gui().show(u"UpdatePrompt"_s, {{u"gate"_s, QVariant::fromValue(&gate)}});
        // The silent check is started without waiting for it; the wait below observes its result
        // on screen.
        startDetached(u"check"_s, gate._checkRequiredUpdateSilently());
        ASSERT_TRUE(gui().waitFor([&] { return gui().isShown(u"updatePrompt"_s); }, 15000));
        gui().settle();
        EXPECT_EQ(gui().text(u"updatePromptHeading"_s), row.heading);
        // The line joins the manifest's platform, shown as Windows, with its latestVersion.
        EXPECT_EQ(gui().text(u"updatePromptVersion"_s), u"Windows · 0.2.40"_s);
        gui().screenshots(QString::fromLatin1(row.shot));
        gui().click(u"updatePromptClose"_s);
        EXPECT_TRUE(gui().waitFor([&] { return !gui().isShown(u"updatePrompt"_s); }));
        // Removed again so a dismissal made by the close cannot hold back the next case's prompt.
        vantrelKeyValueStore()->remove(u"vantrel.update_prompt.dismissed.windows.stable"_s);
        _gui.reset();
    }

    UpdateGate gate(context, route);
    newScreen();
    server.answer("/api/v1/updates/manifest", test::ScriptedAnswer::json(200, offer({})), 1);
    gui().show(u"UpdatePrompt"_s, {{u"gate"_s, QVariant::fromValue(&gate)}});
    startDetached(u"check"_s, gate._checkRequiredUpdateSilently());
    ASSERT_TRUE(gui().waitFor([&] { return gui().isShown(u"updatePrompt"_s); }, 15000));
    gui().click(u"updatePromptUpdate"_s);
    EXPECT_TRUE(gui().waitFor([&] { return !gui().isShown(u"updatePrompt"_s); }));
    // The update button must open the updates page, already filled from the prompt's manifest
    // rather than loading a new one.
    ASSERT_NE(route.page(), nullptr) << "the updates page opens";
    EXPECT_FALSE(route.page()->loading()) << "with the prompt's manifest";
    // The harness goes before the gate, which is destroyed at the end of the test.
    _gui.reset();
}

}  // namespace
}  // namespace vantrel
