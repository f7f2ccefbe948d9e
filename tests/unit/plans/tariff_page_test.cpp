// The plan tab through the GUI harness with the real shell: its texts, the status of the
// trial, the choices (packs, devices at their limits, applications, options) and
// screenshots of it in both themes at both widths.

#include "app/core/root_shell_state.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_process_runner.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::ScreenTestBed;

class TariffPageTest : public ::testing::Test {
protected:
    TariffPageTest() {
        ShellInputs inputs;
        inputs.session = bed.session();
        shell = std::make_unique<RootShellState>(std::move(inputs), bed.environment());
        // The wait ends once the pending VPN action has been checked and the tariff is no longer
        // busy, so the page opens on settled state. On timeout qWaitFor returns false; EXPECT
        // records the failure and the test still runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->pendingVpnActionChecked() && !shell->tariff()->tariffBusy(); }));
        gui.show(u"TariffPage"_s, {{u"shell"_s, QVariant::fromValue(shell.get())}});
        // Tall enough that every choice can be tapped without scrolling.
        gui.resize({980, 1400});
    }

    TariffState &tariff() const { return *shell->tariff(); }
    // Reads the item's QML "chosen" property. An item without that property reads as an invalid
    // QVariant, which converts to false.
    bool chosen(const QString &objectName) const { return QQmlProperty::read(gui.find(objectName), u"chosen"_s).toBool(); }
    bool enabled(const QString &objectName) const { return gui.find(objectName)->isEnabled(); }
    // The lower part of the tab, for the pictures of the choices.
    void scrollToEnd() {
        QQuickItem *scroller = gui.find(u"tariffScroller"_s);
        // Setting contentY to contentHeight minus the view's height lines the content's bottom up
        // with the viewport's bottom. For example, 2000 of content in a 1400-high view scrolls to
        // 600.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        gui.settle();
    }
    void showPrice(int total) {
        tariff().storeTariffAnswers(std::nullopt, Json{{"currency", "RUB"}, {"period", "month"}, {"total", total}},
                                    tariff().selection().quoteRequest());
    }

    // Members are built in declaration order, so bed exists before the constructor calls
    // bed.session(). They are destroyed in reverse, so gui goes first and bed last.
    ScreenTestBed bed;
    test::ScriptedProcessRunner runner;
    std::unique_ptr<RootShellState> shell;
    test::GuiHarness gui;
};

// With no subscription applied, the tab shows the inactive trial, hides the expiry line and offers
// no price.
TEST_F(TariffPageTest, TheTabShowsTheTrialAsTheServiceReportsIt) {
    EXPECT_EQ(gui.text(u"pageTitleText"_s), u"Trial"_s);
    EXPECT_EQ(gui.text(u"tariffStatus"_s), u"Trial не активен"_s);
    EXPECT_FALSE(gui.isShown(u"tariffExpiry"_s)) << "no expiry, no line";
    EXPECT_EQ(gui.text(u"tariffQuote"_s), u"Стоимость пока недоступна"_s);
    gui.screenshots(u"tariff-page-inactive"_s);

    // The pair is {active, expiresAt}. The expiry is shown as its dd.MM.yyyy date under the
    // "Доступ до" prefix.
    tariff()._applySubscriptionUiState({true, u"2026-03-05T21:00:00Z"_s});
    showPrice(199);
    gui.settle();

    EXPECT_EQ(gui.text(u"tariffStatus"_s), u"Trial активен"_s);
    EXPECT_TRUE(gui.isShown(u"tariffExpiry"_s));
    EXPECT_EQ(gui.text(u"tariffExpiry"_s), u"Доступ до 05.03.2026"_s);
    EXPECT_EQ(gui.text(u"tariffQuote"_s), u"Стоимость: 199 ₽ в месяц"_s);
    gui.screenshots(u"tariff-page-active"_s);
}

// gb20 starts chosen. After each click, every entry of packChoices is checked, and only the
// clicked pack may report chosen.
TEST_F(TariffPageTest, PacksAreChosenOneAtATime) {
    ASSERT_TRUE(chosen(u"pack_gb20"_s));
    const QString packs[] = {u"gb5"_s, u"unlimited"_s, u"gb350"_s};
    for (const QString &pack : packs) {
        SCOPED_TRACE(pack.toStdString());
        gui.click(u"pack_"_s + pack);
        EXPECT_EQ(tariff().trafficPackName(), pack);
        for (const QVariant &choice : TariffState::packChoices()) {
            const QString name = choice.toMap().value(u"name"_s).toString();
            EXPECT_EQ(chosen(u"pack_"_s + name), name == pack) << name.toStdString();
        }
    }
    EXPECT_TRUE(shell->prefsSavePending()) << "a choice is kept";
}

// Each step taps a button a number of times, then checks the value and both buttons. Zero removes
// at the start shows 1, and four adds reach the limit of 5. Remove is disabled exactly at 1 and
// add exactly at 5.
TEST_F(TariffPageTest, DevicesStayBetweenOneAndFive) {
    struct Step {
        const char *tap;
        int times;
        QString shown;
    };
    const Step steps[] = {
        {"devicesRemove", 0, u"1"_s},
        {"devicesAdd", 4, u"5"_s},
        {"devicesRemove", 1, u"4"_s},
        {"devicesAdd", 1, u"5"_s},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.tap);
        for (int i = 0; i < step.times; ++i) gui.click(QString::fromLatin1(step.tap));
        EXPECT_EQ(gui.text(u"devicesValue"_s), step.shown);
        EXPECT_EQ(enabled(u"devicesRemove"_s), step.shown != u"1"_s);
        EXPECT_EQ(enabled(u"devicesAdd"_s), step.shown != u"5"_s);
    }
    // The extra tap on the disabled add button must leave the count at 5.
    gui.click(u"devicesAdd"_s);
    EXPECT_EQ(tariff().devices(), 5) << "a tap on the disabled button changes nothing";
}

TEST_F(TariffPageTest, ApplicationsAndOptionsToggle) {
    gui.click(u"app_youtube"_s);
    gui.click(u"app_discord"_s);
    EXPECT_TRUE(chosen(u"app_youtube"_s));
    EXPECT_TRUE(chosen(u"app_discord"_s));
    EXPECT_FALSE(chosen(u"app_steam"_s));
    // The codes come back sorted: discord precedes youtube although youtube was tapped first.
    EXPECT_EQ(tariff().selection()._selectedTariffAppCodes(), (QStringList{u"discord"_s, u"youtube"_s}));
    gui.click(u"app_youtube"_s);
    EXPECT_FALSE(chosen(u"app_youtube"_s));
    EXPECT_EQ(tariff().selectedAppNames(), QStringList{u"discord"_s});

    // After one flip each, the expectations require dedicated IP to be off and auto-renew to be on
    // beforehand.
    gui.flipSwitch(u"optDedicatedIp"_s);
    gui.flipSwitch(u"optAutoRenew"_s);
    EXPECT_TRUE(tariff().optDedicatedIp());
    EXPECT_FALSE(tariff().optAutoRenew());
    EXPECT_EQ(gui.text(u"tariffQuote"_s), u"Стоимость пока недоступна"_s) << "no price for this selection yet";

    showPrice(357);
    gui.settle();
    EXPECT_EQ(gui.text(u"tariffQuote"_s), u"Стоимость: 357 ₽ в месяц"_s);
    // The page is widened and scrolled to its end so the choices appear in the screenshots.
    gui.resize(test::GuiHarness::kWide);
    scrollToEnd();
    gui.screenshots(u"tariff-page-choices"_s);
}

}  // namespace
}  // namespace vantrel
