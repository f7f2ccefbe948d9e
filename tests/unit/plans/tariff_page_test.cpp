// The plan tab through the GUI harness with the real shell: a status screen showing whether
// the trial is active and until when, what it includes and the mode of this build, every
// text as given, and nothing on it to operate. Screenshots of it active with its end and
// inactive, in both themes at both widths.

#include "app/core/root_shell_state.h"
#include "tests/support/gui_harness.h"
#include "tests/support/screen_test_bed.h"
#include "tests/support/scripted_process_runner.h"

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;
using test::ScreenTestBed;

// What a user could operate: buttons, switches and boxes of every kind, text fields,
// sliders, mouse areas, pointer handlers and anything reached with the Tab key.
QStringList operableItems(QQuickItem *item) {
    static const char *const kOperable[] = {"QQuickAbstractButton", "QQuickTextInput",   "QQuickTextEdit", "QQuickMouseArea",
                                            "QQuickSlider",         "QQuickRangeSlider", "QQuickSpinBox",  "QQuickComboBox",
                                            "QQuickDial",           "QQuickTumbler"};
    QStringList found;
    const QString name = QString::fromLatin1(item->metaObject()->className()) + u' ' + item->objectName();
    for (const char *type : kOperable) {
        if (item->inherits(type)) found << name;
    }
    if (item->activeFocusOnTab()) found << name + u" (Tab)"_s;
    for (QObject *child : item->children()) {
        if (child->inherits("QQuickPointerHandler")) found << QString::fromLatin1(child->metaObject()->className()) + u" in "_s + name;
    }
    for (QQuickItem *child : item->childItems()) found << operableItems(child);
    return found;
}

class TariffPageTest : public ::testing::Test {
protected:
    TariffPageTest() {
        ShellInputs inputs;
        inputs.session = bed.session();
        shell = std::make_unique<RootShellState>(std::move(inputs), bed.environment());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->pendingVpnActionChecked() && !shell->tariff()->tariffBusy(); }));
        page = gui.show(u"TariffPage"_s, {{u"shell"_s, QVariant::fromValue(shell.get())}});
    }

    TariffState &tariff() const { return *shell->tariff(); }
    QString property(const QString &objectName, const char *name) const { return gui.find(objectName)->property(name).toString(); }

    ScreenTestBed bed;
    test::ScriptedProcessRunner runner;
    std::unique_ptr<RootShellState> shell;
    test::GuiHarness gui;
    QQuickItem *page = nullptr;
};

TEST_F(TariffPageTest, TheHeaderTheIncludedFeaturesAndTheModeReadAsGiven) {
    EXPECT_EQ(property(u"tariffHeader"_s, "title"), u"Trial"_s);
    EXPECT_EQ(property(u"tariffHeader"_s, "subtitle"), u"Тестовый доступ Vantrel без рекламы и оплаты"_s);
    EXPECT_EQ(property(u"tariffHeader"_s, "iconName"), u"star"_s);
    EXPECT_EQ(gui.text(u"tariffNowCaption"_s), u"Сейчас"_s);
    const QString badges[] = {u"VPN-доступ"_s, u"Соцсети"_s, u"Плитка Android"_s, u"Без рекламы"_s};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(gui.isShown(u"tariffBadge"_s + QString::number(i)));
        EXPECT_EQ(property(u"tariffBadge"_s + QString::number(i), "label"), badges[i]);
    }
    EXPECT_EQ(gui.text(u"tariffModeTitle"_s), u"Режим"_s);
    EXPECT_EQ(
        gui.text(u"tariffModeText"_s),
        u"Эта сборка использует обычный Trial-контур: подключение работает без рекламного просмотра, без заказов и без платёжных экранов."_s);
}

TEST_F(TariffPageTest, TheStatusCardFollowsTheSubscription) {
    struct Case {
        const char *name;
        SubscriptionUiState subscription;
        QString status;
        QString expiry;  // empty: no line
        QString screenshot;
    };
    const Case cases[] = {
        {"inactive, no end", {false, std::nullopt}, u"Trial не активен"_s, {}, u"tariff-page-inactive"_s},
        {"active until a date", {true, u"2026-03-05T21:00:00Z"_s}, u"Trial активен"_s, u"Доступ до 05.03.2026"_s, u"tariff-page-active"_s},
        {"the date where it was written", {true, u"2026-03-05T23:30:00-05:00"_s}, u"Trial активен"_s, u"Доступ до 05.03.2026"_s, {}},
        {"an end that is not a date", {true, u"скоро"_s}, u"Trial активен"_s, u"Доступ до скоро"_s, {}},
        {"inactive with an end passed", {false, u"2025-12-31T23:59:59+03:00"_s}, u"Trial не активен"_s, u"Доступ до 31.12.2025"_s, {}},
        {"active without an end", {true, std::nullopt}, u"Trial активен"_s, {}, {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        tariff()._applySubscriptionUiState(row.subscription);
        gui.settle();
        EXPECT_EQ(gui.text(u"tariffStatus"_s), row.status);
        EXPECT_EQ(gui.isShown(u"tariffExpiry"_s), !row.expiry.isEmpty());
        if (!row.expiry.isEmpty()) {
            EXPECT_EQ(gui.text(u"tariffExpiry"_s), row.expiry);
        }
        if (!row.screenshot.isEmpty()) gui.screenshots(row.screenshot);
    }
}

TEST_F(TariffPageTest, NothingOnTheTabCanBeOperated) {
    tariff()._applySubscriptionUiState({true, u"2026-03-05T21:00:00Z"_s});
    gui.settle();
    EXPECT_EQ(operableItems(page), QStringList()) << "a status screen";
}

}  // namespace
}  // namespace vantrel
