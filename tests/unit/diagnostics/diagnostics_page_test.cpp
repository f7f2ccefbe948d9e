// The support page with its real state object: what the refresh shows of a scripted machine,
// what a report carries (and never carries), sending to a scripted service, and copying the
// code after a failed send through the platform clipboard. Screenshots of each state.

#include "app/diagnostics/diagnostics_route.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/scripted_tunnel_machine.h"
#include "tests/unit/diagnostics/diagnostics_test_support.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// The id is written below with leading spaces and a trailing newline, and the refresh test expects
// the bare id, so the page must trim what it reads from this path.
const QString kDeviceIdFile = u"C:\\ProgramData\\Corlix\\state\\device_id.txt"_s;
// Planted in the managed configuration so the report test can search the decoded report and the
// summary for these exact bytes.
const QByteArray kPrivateKey = "kM8oK5zS8lC4qAy2T7d5OtCtSp9wOeBpSeIzGbMsUWi=";

// Members build in declaration order: the test bed before the context that takes its session and
// environment, the runner before the machine bound to it, the API before the server reference into
// it, and the context before the route.
class DiagnosticsPageTest : public ::testing::Test {
protected:
    // Seeds the drive before any page opens. The device id, a full managed configuration with a
    // key and a session holding a token are each later read back or searched for.
    DiagnosticsPageTest() {
        bed.drive.writeFile(kDeviceIdFile, "  dev-7f3a\n");
        bed.drive.writeFile(test::ScreenTestBed::kManagedConfig, "[Interface]\nPrivateKey = " + kPrivateKey +
                                                                     "\nAddress = 10.8.0.2/32\n[Peer]\nPublicKey = EDGE0=\n"
                                                                     "AllowedIPs = 0.0.0.0/0\nEndpoint = 203.0.113.7:51820\n");
        // The session as an earlier version left it: plain, so the token is there to find.
        bed.drive.writeFile(u"C:\\Users\\ann\\AppData\\Roaming\\Vantrel\\state\\session.json"_s,
                            R"({"accessToken":"token-of-ann","email":"ann@example.com"})");
    }

    // A new page on a new screen: the screen of the page it replaces goes first.
    DiagnosticsPageState *openPage() {
        // The old harness is reset before the new one is made. Assigning make_unique directly
        // would build the new screen while the old one still lived.
        _gui.reset();
        _gui = std::make_unique<test::GuiHarness>();
        // Opening the route first makes page() exist before it is handed to the screen as
        // pageState.
        route.open();
        gui().show(u"DiagnosticsPage"_s, {{u"pageState"_s, QVariant::fromValue(route.page())}});
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void. The wait ends once the first refresh has finished.
        EXPECT_TRUE(gui().waitFor([&] { return !route.page()->refreshing(); }));
        gui().settle();
        return route.page();
    }
    // Reads the four status lines by their numbered object names in display order, so the
    // comparison with a case's texts is positional.
    QStringList statusTexts() const {
        QStringList texts;
        for (int i = 0; i < 4; ++i) texts << gui().find(u"diagnosticsStatus%1"_s.arg(i))->property("text").toString();
        return texts;
    }

    test::ScreenTestBed bed;
    test::ScriptedProcessRunner runner;
    test::ScriptedTunnelMachine machine{runner};
    test::ScriptedApi api;
    test::ScriptedHttpServer &server = api.server;
    ShellContext context{bed.session(), bed.environment()};
    DiagnosticsRoute route{context};
    // Dereferences without a check; _gui is set at construction, and openPage replaces it at once
    // after the reset.
    test::GuiHarness &gui() const { return *_gui; }
    std::unique_ptr<test::GuiHarness> _gui = std::make_unique<test::GuiHarness>();
};

// Each row scripts the machine, opens a fresh page and compares the four status texts. For
// example, a stopped service beside one other adapter gives an inactive connection and a detected
// other VPN, while the first two lines stay good.
TEST_F(DiagnosticsPageTest, TheRefreshShowsTheMachineAsItIs) {
    struct Case {
        const char *shot;
        test::ScriptedTunnelMachine::Service service;
        QStringList otherAdapters;
        QStringList texts;
    };
    using Service = test::ScriptedTunnelMachine::Service;
    const Case cases[] = {
        {"diagnostics-connected", Service::Running, {}, {u"готов"_s, u"получена"_s, u"активно"_s, u"не мешают"_s}},
        {"diagnostics-stopped",
         Service::Stopped,
         {u"ProtonVPN"_s},
         {u"готов"_s, u"получена"_s, u"не активно"_s, u"обнаружен другой VPN"_s}},
        {"diagnostics-missing", Service::Missing, {}, {u"нужно переустановить"_s, u"получена"_s, u"не активно"_s, u"не мешают"_s}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.shot);
        // Set before openPage so that the page's first refresh already sees this row's machine.
        machine.statusService = row.service;
        machine.otherAdapters = row.otherAdapters;
        DiagnosticsPageState *page = openPage();
        EXPECT_EQ(page->local().deviceUid, u"dev-7f3a"_s);
        EXPECT_TRUE(page->local().configExists);
        EXPECT_TRUE(page->admin());
        EXPECT_EQ(statusTexts(), row.texts);
        // No send has failed yet, so there is no code to copy and the copy button stays hidden.
        EXPECT_FALSE(gui().isShown(u"diagnosticsCopy"_s));
        EXPECT_TRUE(gui().find(u"diagnosticsRefresh"_s)->isEnabled());
        gui().screenshots(QString::fromLatin1(row.shot));
    }
}

TEST_F(DiagnosticsPageTest, WhileRefreshingOnlyASpinnerShowsAndAReportCarriesNoStatus) {
    // Holding the runner keeps the refresh in progress until the hold is set.
    runner.hold = AsyncEvent::create();
    route.open();
    // Shown by hand rather than through openPage, which would wait for a refresh that cannot end
    // while the runner is held.
    gui().show(u"DiagnosticsPage"_s, {{u"pageState"_s, QVariant::fromValue(route.page())}});
    gui().settle();
    EXPECT_TRUE(gui().isShown(u"diagnosticsLoading"_s));
    EXPECT_FALSE(gui().isShown(u"diagnosticsSend"_s));
    EXPECT_FALSE(gui().find(u"diagnosticsRefresh"_s)->isEnabled());
    gui().screenshots(u"diagnostics-loading"_s);

    // A report built mid-refresh has no runtime status, so service reads "unknown", but the device
    // id is already there.
    const QByteArray report = test::decodeReportWithStandardTools(test::await(route.page()->_buildSupportReportCode()));
    const Json decoded = Json::parse(report.toStdString());
    EXPECT_EQ(decoded["service"], "unknown");
    EXPECT_EQ(decoded["deviceUid"], "dev-7f3a") << "the local facts are read before the first wait";
    // Releasing the hold lets the refresh finish before the fixture is torn down.
    runner.hold->set();
    EXPECT_TRUE(gui().waitFor([&] { return !route.page()->refreshing(); }));
}

TEST_F(DiagnosticsPageTest, TheReportCarriesNoPasswordTokenOrKey) {
    DiagnosticsPageState *page = openPage();
    const QByteArray report = test::decodeReportWithStandardTools(test::await(page->_buildSupportReportCode()));
    const QByteArray summary = page->_supportSummary().toUtf8();

    // Three needles: the session token, the key bytes, and the key's field name, so not even the
    // label of the key may appear.
    for (const QByteArray &secret : {QByteArray("token-of-ann"), kPrivateKey, QByteArray("PrivateKey")}) {
        SCOPED_TRACE(secret.constData());
        EXPECT_FALSE(report.contains(secret));
        EXPECT_FALSE(summary.contains(secret));
    }
    const Json decoded = Json::parse(report.toStdString());
    std::vector<std::string> keys;
    // Keys are collected in iteration order, and the comparison checks order as well as the set,
    // so any added, dropped or reordered field fails it.
    for (const auto &[key, value] : decoded.items()) keys.push_back(key);
    const std::vector<std::string> expected{"schema",     "product",      "appVersion",   "build",          "createdAt",  "platform",
                                            "email",      "deviceUid",    "configExists", "wireGuardFound", "admin",      "service",
                                            "mode",       "hasHandshake", "hasTraffic",   "traffic",        "realTunnel", "competingVpn",
                                            "routeOwner", "routeHint",    "endpoint",     "leakProtection"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(decoded["email"], "ann@example.com");
    EXPECT_NE(decoded["endpoint"], "") << "the tunnel's endpoint is no secret";
}

TEST_F(DiagnosticsPageTest, AFailedSendLeavesTheCodeToCopyUntilASendSucceeds) {
    // The rejection is served for one request only; every later request to this path gets the
    // success answer below.
    server.answer("/api/v1/support/reports", test::ScriptedAnswer::json(400, R"({"detail":"report rejected"})"), 1);
    server.answer("/api/v1/support/reports", test::ScriptedAnswer::json(200, R"({"ok":true,"reportId":"SR-1"})"));
    DiagnosticsPageState *page = openPage();

    gui().click(u"diagnosticsSend"_s);
    // Waits up to 15 seconds for the send to finish and leave a result message.
    ASSERT_TRUE(gui().waitFor([&] { return !page->sending() && !page->resultMessage().isEmpty(); }, 15000));
    gui().settle(200);
    // The same failure text shows both on the page and as a toast.
    EXPECT_EQ(gui().text(u"diagnosticsResult"_s), DiagnosticsPageState::kFailedMessage);
    EXPECT_EQ(context.toasts().text(), DiagnosticsPageState::kFailedMessage);
    ASSERT_TRUE(gui().isShown(u"diagnosticsCopy"_s));
    gui().screenshots(u"diagnostics-send-failed"_s);

    // Clearing first lets the wait below tell when the copy has landed.
    QGuiApplication::clipboard()->clear();
    gui().click(u"diagnosticsCopy"_s);
    ASSERT_TRUE(gui().waitFor([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page->fallbackCode().value_or(QString()));
    // Only the send has gone to this server so far, so the last exchange is the failed report.
    const test::HttpExchange sent = server.exchanges().last();
    EXPECT_TRUE(sent.body.contains(QGuiApplication::clipboard()->text().toUtf8())) << "the code that failed to go";
    EXPECT_TRUE(sent.body.contains(R"("deviceUid":"dev-7f3a")"));
    // The summary's start reflects the scripted machine: a running service, a full tunnel and a
    // handshake.
    EXPECT_TRUE(sent.body.contains(R"("summary":"service=running, mode=full tunnel, handshake=yes)"));

    gui().click(u"diagnosticsSend"_s);
    // The second send gets the success answer, and the fallback code is dropped.
    ASSERT_TRUE(gui().waitFor([&] { return !page->hasFallbackCode(); }, 15000));
    gui().settle();
    EXPECT_EQ(gui().text(u"diagnosticsResult"_s), DiagnosticsPageState::kSentMessage);
    EXPECT_FALSE(gui().isShown(u"diagnosticsCopy"_s));
    // The send button's label returns to its normal text after a success.
    EXPECT_EQ(gui().text(u"diagnosticsSend"_s), u"Отправить отчёт"_s);
    gui().screenshots(u"diagnostics-sent"_s);
}

// With no failed send there is no fallback code, so copying leaves the clipboard as it was and
// posts no toast.
TEST_F(DiagnosticsPageTest, CopyWithoutACodeDoesNothing) {
    DiagnosticsPageState *page = openPage();
    QGuiApplication::clipboard()->setText(u"before"_s);
    test::await(page->_copyFallbackReportCode());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);
    EXPECT_TRUE(context.toasts().text().isEmpty());
}

}  // namespace
}  // namespace vantrel
