// The server picker and the application picker through the GUI harness with their real
// state objects: what each row shows, which rows can be tapped, what a tap or a close
// does, and screenshots of both sheets in both themes at both widths.

#include "app/servers/catalogue_state.h"
#include "app/servers/split_tunnel_state.h"

#include "app/api/api_settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_http_server.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::ScreenTestBed;
using test::ScriptedAnswer;

// Three catalogue entries trace the row rules. The first title loses its prefix and shows as
// "Amsterdam #1", and latency 44.8 shows as "44 ms". The second has no latency, so it gets no
// subtitle. The third is in maintenance and not config-ready, so its row is disabled with a
// warning icon.
const QByteArray kCatalogue = R"({"catalog": {"servers": [
    {"id": "nl-ams-1", "title": "RUVDS WireGuard - Amsterdam #1", "latencyMs": 44.8},
    {"id": "de-fra-1", "title": "Frankfurt #1"},
    {"id": "gb-lon-1", "title": "London #1", "latencyMs": 72, "status": "maintenance", "clientConfigReady": false}]}})";

// Each test gets a scripted API that answers the catalogue and a scope pointing the client at it.
// The scripted server is declared before the scope because the scope reads its base URL.
class PickerScreens : public ::testing::Test {
protected:
    PickerScreens() { api.answer("/api/v1/catalog/servers", ScriptedAnswer::json(200, kCatalogue)); }

    ScreenTestBed bed;
    test::ScriptedHttpServer api;
    ApiTestScope scope{ApiDeploymentSettings{api.baseUrl(), {}, {}, test::unusedLoopbackPort(), {}}};
    ShellContext context{bed.session(), bed.environment()};
};

// The automatic entry comes first and carries the check mark as the current choice. The catalogue
// entries follow in order with chevrons.
TEST_F(PickerScreens, TheServerPickerShowsReadyAndUnreadyEntriesAndAppliesATap) {
    CatalogueState catalogue(context);
    test::GuiHarness gui;
    gui.show(u"ServerPickerSheet"_s, {{u"catalogue"_s, QVariant::fromValue(&catalogue)}});

    catalogue.openServerPicker();
    ASSERT_TRUE(gui.waitFor([&] { return catalogue.serverPickerOpen() && gui.isShown(u"serverRow3"_s); }));
    gui.settle(400);

    struct Row {
        QString title, subtitle, icon;
        bool enabled;
        QString mark;
    };
    const Row rows[] = {
        {u"Авто"_s, u"Автовыбор"_s, u"sparkle"_s, true, u"check"_s},
        {u"Amsterdam #1"_s, u"44 ms"_s, u"globe"_s, true, u"chevron"_s},
        {u"Frankfurt #1"_s, QString(), u"globe"_s, true, u"chevron"_s},
        {u"London #1"_s, u"Недоступен"_s, u"warning"_s, false, u"chevron"_s},
    };
    // For each row: title, whether a subtitle exists and its text, icon name, icon colour and
    // enabled state, and mark.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QString n = QString::number(i);
        EXPECT_EQ(gui.text(u"serverRowTitle"_s + n), rows[i].title);
        EXPECT_EQ(gui.isShown(u"serverRowSubtitle"_s + n), !rows[i].subtitle.isEmpty());
        if (!rows[i].subtitle.isEmpty()) {
            EXPECT_EQ(gui.text(u"serverRowSubtitle"_s + n), rows[i].subtitle);
        }
        EXPECT_EQ(gui.find(u"serverRowIcon"_s + n)->property("name").toString(), rows[i].icon);
        // The icon colour is one of two fixed values, picked by whether the row can be chosen.
        EXPECT_EQ(QQmlProperty::read(gui.find(u"serverRowIcon"_s + n), u"color"_s).value<QColor>(),
                  QColor(rows[i].enabled ? 0x12A36F : 0xFACC15));
        EXPECT_EQ(gui.find(u"serverRow"_s + n)->isEnabled(), rows[i].enabled);
        EXPECT_EQ(gui.find(u"serverRowMark"_s + n)->property("name").toString(), rows[i].mark);
    }
    EXPECT_EQ(gui.find(u"serverPickerClose"_s)->property("text").toString(), u"Закрыть"_s);
    gui.screenshots(u"server-picker"_s);

    // A tap on the disabled row leaves the picker open. A tap on a ready row selects it and closes
    // the sheet.
    gui.click(u"serverRow3"_s);
    gui.settle(100);
    EXPECT_TRUE(catalogue.serverPickerOpen()) << "an unready server cannot be chosen";

    gui.click(u"serverRow2"_s);
    ASSERT_TRUE(gui.waitFor([&] { return catalogue.selectedServerId() == u"de-fra-1"_s; }));
    EXPECT_FALSE(catalogue.serverPickerOpen());

    catalogue.openServerPicker();
    ASSERT_TRUE(gui.waitFor([&] { return catalogue.serverPickerOpen(); }));
    gui.settle(400);
    // After reopening, the check mark has moved to the chosen row.
    EXPECT_EQ(gui.find(u"serverRowMark2"_s)->property("name").toString(), u"check"_s);
    gui.click(u"serverPickerClose"_s);
    EXPECT_TRUE(gui.waitFor([&] { return !catalogue.serverPickerOpen(); }));
    EXPECT_EQ(catalogue.selectedServerId(), u"de-fra-1"_s) << "closing chooses nothing";
    // Two openings made two catalogue requests.
    EXPECT_EQ(api.count("/api/v1/catalog/servers"), 2) << "each opening refreshes the catalogue";
}

// A second tap on the server card while the list still loads: one picker, one choice applied
// once, and no sheet that rises again by itself afterwards.
TEST_F(PickerScreens, ASecondTapWhileTheListLoadsOpensNoSecondPicker) {
    using namespace std::chrono_literals;
    // This server delays its answer by 300 ms so that the second tap lands while the list is
    // loading. Its request count of one shows that the requests go here.
    test::ScriptedHttpServer slow;
    slow.answer("/api/v1/catalog/servers", ScriptedAnswer::json(200, kCatalogue, 300ms));
    ApiTestScope slowScope{ApiDeploymentSettings{slow.baseUrl(), {}, {}, test::unusedLoopbackPort(), {}}};
    CatalogueState catalogue(context);
    QStringList applied;
    // The handler only records each applied server id, so the test sees how often a choice is
    // applied.
    catalogue.setServerChoiceHandler([&applied](ServerLocation server) -> QCoro::Task<> {
        applied << server.id;
        co_return;
    });

    catalogue.openServerPicker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogue.catalogLoading(); }));
    // A second open while loading neither shows the sheet early nor starts a second request.
    catalogue.openServerPicker();
    EXPECT_FALSE(catalogue.serverPickerOpen()) << "nothing opens before the list is there";
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogue.serverPickerOpen() && !catalogue.catalogLoading(); }));
    catalogue.pickServer(u"de-fra-1"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !applied.isEmpty(); }));
    // Lets queued events run so that a sheet reopening by itself would show before the checks.
    QCoreApplication::processEvents();

    EXPECT_EQ(applied, QStringList{u"de-fra-1"_s});
    EXPECT_FALSE(catalogue.serverPickerOpen());
    EXPECT_EQ(slow.count("/api/v1/catalog/servers"), 1);

    // After the choice, a fresh open works again.
    catalogue.openServerPicker();
    EXPECT_TRUE(QTest::qWaitFor([&] { return catalogue.serverPickerOpen(); })) << "the next tap opens it again";
    catalogue.closeServerPicker();
}

// Fourteen servers plus the automatic entry make fifteen rows, more than the sheet shows at once.
TEST_F(PickerScreens, ALongListScrollsInsideTheSheetWithTheButtonInView) {
    Json servers = Json::array();
    for (int i = 1; i <= 14; ++i)
        servers.push_back({{"id", "srv-" + std::to_string(i)}, {"title", "Server #" + std::to_string(i)}, {"latencyMs", 20 + i}});
    const Json answer = {{"catalog", {{"servers", servers}}}};
    test::ScriptedHttpServer longList;
    longList.answer("/api/v1/catalog/servers", ScriptedAnswer::json(200, QByteArray::fromStdString(answer.dump())));
    ApiTestScope longScope{ApiDeploymentSettings{longList.baseUrl(), {}, {}, test::unusedLoopbackPort(), {}}};
    CatalogueState catalogue(context);
    test::GuiHarness gui;
    gui.show(u"ServerPickerSheet"_s, {{u"catalogue"_s, QVariant::fromValue(&catalogue)}});

    catalogue.openServerPicker();
    ASSERT_TRUE(gui.waitFor([&] { return catalogue.serverPickerOpen() && catalogue.serverRows().size() == 15; }));
    gui.settle(400);

    // The panel fits the window height, and the list's content is taller than the list, so the
    // list scrolls inside the sheet.
    const QQuickItem *panel = gui.find(u"serverPicker"_s);
    EXPECT_LE(panel->height(), gui.window().height());
    // Maps a one-pixel rectangle at the button's origin into the scene, so the check is on the
    // button's top edge being inside the window.
    const QRectF button = gui.find(u"serverPickerClose"_s)->mapRectToScene(QRectF(0, 0, 1, 1));
    EXPECT_LT(button.bottom(), gui.window().height()) << "the close button stays in view";
    EXPECT_GT(gui.find(u"serverPickerList"_s)->property("contentHeight").toReal(), gui.find(u"serverPickerList"_s)->height());
    gui.screenshots(u"server-picker-long"_s);
}

// Five apps, with the first two checked at first. Tapping a check box or a row both toggle an app.
// Unchecking both and pressing Done keeps the sheet open with a toast.
TEST_F(PickerScreens, TheApplicationPickerKeepsAtLeastOneApplication) {
    SplitTunnelState routing(context);
    test::GuiHarness gui;
    gui.show(u"SocialAppsPickerSheet"_s, {{u"splitTunnel"_s, QVariant::fromValue(&routing)}});

    routing.openSocialAppsPicker();
    ASSERT_TRUE(gui.waitFor([&] { return routing.appPickerOpen(); }));
    gui.settle(400);
    const QStringList titles{u"Telegram"_s, u"Instagram"_s, u"TikTok"_s, u"Discord"_s, u"YouTube"_s};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gui.text(u"socialAppTitle"_s + QString::number(i)), titles[i]);
        EXPECT_EQ(gui.find(u"socialAppCheck"_s + QString::number(i))->property("checked").toBool(), i < 2);
    }
    gui.screenshots(u"social-apps-picker"_s);

    // Unchecks the first app by its box and the second by its row, so nothing is left selected.
    gui.click(u"socialAppCheck0"_s);
    gui.click(u"socialAppRow1"_s);
    gui.click(u"socialAppsDone"_s);
    gui.settle(50);
    EXPECT_TRUE(routing.appPickerOpen()) << "nothing chosen: the sheet stays";
    EXPECT_EQ(context.toasts().text(), u"Выбери хотя бы одно приложение."_s);

    // Row 4 and box 3 select YouTube and Discord, which Done then applies.
    gui.click(u"socialAppRow4"_s);
    gui.click(u"socialAppCheck3"_s);
    gui.click(u"socialAppsDone"_s);
    ASSERT_TRUE(gui.waitFor([&] { return !routing.appPickerOpen(); }));
    EXPECT_EQ(routing.socialOnlyApps(), (SocialAppSet{SocialApp::youtube, SocialApp::discord}));

    routing.openSocialAppsPicker();
    ASSERT_TRUE(gui.waitFor([&] { return routing.appPickerOpen(); }));
    // A toggle followed by cancel is discarded.
    gui.click(u"socialAppRow0"_s);
    gui.click(u"socialAppsCancel"_s);
    ASSERT_TRUE(gui.waitFor([&] { return !routing.appPickerOpen(); }));
    EXPECT_EQ(routing.socialOnlyApps(), (SocialAppSet{SocialApp::youtube, SocialApp::discord})) << "cancel keeps the old choice";
}

}  // namespace
}  // namespace vantrel
