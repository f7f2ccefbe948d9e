// The shared screen elements: the width rule of the desktop frame, the two-line label of the
// support status line, and a screenshot of every element in both themes; and the harness's
// own rule for what counts as shown.

#include "tests/support/gui_harness.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

// The snippet reads a missing name. The harness must collect exactly that one warning, so tests
// can assert on QML warnings instead of having them lost.
TEST(SharedElements, TheHarnessCatchesEveryQmlWarning) {
    test::GuiHarness gui;
    gui.showSnippet(u"Item { width: missingThing.width }"_s);
    const QStringList warnings = gui.takeWarnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(u"missingThing"_s)) << warnings.first().toStdString();
}

// "Shown" is what a person sees: a later item that paints over the centre hides an item, one
// that paints nothing there (a plain container, a transparent rectangle) or lies under it
// does not; nor is an item shown outside the window or outside a clipping parent.
TEST(SharedElements, TheHarnessCountsAnItemShownOnlyWhenNothingCoversIt) {
    // target paints over under, and the label is centred in target. container and glass paint
    // nothing, and scrim starts invisible. raised has z 1, while lowered is declared later.
    // outside sits at x 2000, and clipped sits at x 60 inside a 40-wide clipping parent. faded has
    // opacity 0.
    test::GuiHarness gui;
    gui.showSnippet(
        uR"(Item {
        Rectangle { objectName: "under"; x: 0; y: 0; width: 200; height: 200; color: "green" }
        Rectangle { objectName: "target"; x: 20; y: 20; width: 100; height: 100; color: "white"
            Label { objectName: "label"; anchors.centerIn: parent; text: "Текст" } }
        Item { objectName: "container"; anchors.fill: parent }
        Rectangle { objectName: "glass"; x: 0; y: 0; width: 300; height: 300; color: "transparent" }
        Rectangle { objectName: "scrim"; anchors.fill: parent; color: "#66000000"; visible: false }
        Rectangle { objectName: "raised"; x: 200; y: 200; width: 50; height: 50; color: "blue"; z: 1 }
        Rectangle { objectName: "lowered"; x: 210; y: 210; width: 20; height: 20; color: "red" }
        Rectangle { objectName: "outside"; x: 2000; y: 20; width: 50; height: 50; color: "red" }
        Item { x: 400; y: 0; width: 40; height: 40; clip: true
            Rectangle { objectName: "clipped"; x: 60; width: 20; height: 20; color: "red" } }
        Rectangle { objectName: "faded"; x: 500; width: 20; height: 20; color: "red"; opacity: 0 }
    })"_s);
    // Only container and glass lie above target, and neither paints, so target counts as shown.
    // Its child label does too.
    EXPECT_TRUE(gui.isShown(u"target"_s)) << gui.whyHidden(u"target"_s).toStdString();
    EXPECT_TRUE(gui.isShown(u"label"_s)) << gui.whyHidden(u"label"_s).toStdString();
    EXPECT_EQ(gui.whyHidden(u"under"_s), u"covered by Rectangle 'target'"_s);
    // lowered is declared after raised yet hidden by it, because z 1 outranks declaration order.
    EXPECT_EQ(gui.whyHidden(u"lowered"_s), u"covered by Rectangle 'raised'"_s) << "z before declaration order";
    EXPECT_EQ(gui.whyHidden(u"outside"_s), u"out of view"_s);
    // In window terms clipped spans x 460..480, beyond its parent's clip area of 400..440.
    EXPECT_EQ(gui.whyHidden(u"clipped"_s), u"out of view"_s);
    EXPECT_EQ(gui.whyHidden(u"faded"_s), u"transparent"_s);
    EXPECT_EQ(gui.whyHidden(u"scrim"_s), u"invisible"_s);

    // Once visible, the scrim fills the whole item, and unlike glass its fill is not fully
    // transparent, so it now covers the label.
    gui.find(u"scrim"_s)->setVisible(true);
    EXPECT_EQ(gui.whyHidden(u"label"_s), u"covered by Rectangle 'scrim'"_s) << "a dimming scrim hides what lies under it";
    EXPECT_TRUE(gui.isShown(u"scrim"_s));
}

// Below a window width of 760 the cap is 560. From 760 it is 980, and the content takes the window
// width up to that cap. So 759 gives 560, 760 gives 760, and 1200 gives 980 centred at x 110.
TEST(SharedElements, DesktopShellBodyLimitsItsContentByTheWindowWidth) {
    struct Case {
        int windowWidth;
        int maxContentWidth;
        int contentWidth;
    };
    const Case cases[] = {
        {700, 560, 560},
        {759, 560, 560},
        {760, 980, 760},
        {1200, 980, 980},
    };
    test::GuiHarness gui;
    gui.showSnippet(u"DesktopShellBody { objectName: \"body\"; Rectangle { anchors.fill: parent; color: \"red\" } }"_s);
    for (const Case &row : cases) {
        SCOPED_TRACE(row.windowWidth);
        gui.resize({row.windowWidth, 720});
        EXPECT_EQ(gui.find(u"body"_s)->property("maxContentWidth").toInt(), row.maxContentWidth);
        QQuickItem *content = gui.find(u"desktopShellContent"_s);
        EXPECT_EQ(content->width(), row.contentWidth);
        EXPECT_EQ(content->y(), 0) << "aligned to the top";
        // The half-pixel tolerance covers an odd margin, for example (759 − 560) / 2 = 99.5.
        EXPECT_NEAR(content->x(), (row.windowWidth - row.contentWidth) / 2.0, 0.5) << "centred";
    }
}

// In a 320-wide status line the short label stays on one line, while the long one wraps and stops
// at two lines with truncated set.
TEST(SharedElements, SupportStatusLineCutsALongLabelAfterTwoLines) {
    struct Case {
        const char *name;
        QString label;
        int lines;
        bool cut;
    };
    const Case cases[] = {
        {"short", u"WireGuard установлен"_s, 1, false},
        {"long",
         u"Системный компонент WireGuard не найден на этом компьютере, поэтому подключение пока не может "
         u"подняться, даже если сервер доступен и сессия действительна"_s,
         2, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        test::GuiHarness gui;
        // The label is spliced into the QML source with arg, so it is read as a QML string
        // literal; both rows hold plain text without quotes.
        gui.showSnippet(u"Item { SupportStatusLine { width: 320; good: false; label: \"%1\"; text: \"Подробности\" } }"_s.arg(row.label));
        QQuickItem *label = gui.find(u"supportStatusLabel"_s);
        EXPECT_EQ(label->property("lineCount").toInt(), row.lines);
        EXPECT_EQ(label->property("truncated").toBool(), row.cut);
    }
}

// One composite page puts every shared element in cards inside the desktop frame, with 24 px
// margins and a Flickable for overflow.
TEST(SharedElements, EveryElementInBothThemes) {
    test::GuiHarness gui;
    gui.showSnippet(
        uR"(DesktopShellBody {
        Flickable {
            anchors.fill: parent
            contentHeight: column.implicitHeight + 48
            ColumnLayout {
                id: column
                x: 24; y: 24
                width: parent.width - 48
                spacing: 14
                PageTitle { Layout.fillWidth: true; title: "Настройки"; subtitle: "Аккаунт и параметры приложения"; iconName: "settings" }
                Card {
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        SectionTitle { text: "Внешний вид" }
                        SwitchRow { Layout.fillWidth: true; title: "Тёмная тема"; line: "Меняет тему приложения"; value: true }
                        SettingsNavRow { title: "Язык"; value: "Русский"; iconName: "language" }
                        SettingsActionRow { title: "Выйти"; line: "Сбросить сессию на этом устройстве"; iconName: "account" }
                    }
                }
                Card {
                    Layout.fillWidth: true
                    tint: "#FFF7D6"
                    Flow {
                        width: parent.width
                        spacing: 8
                        IncludedBadge { iconName: "key"; label: "VPN-доступ" }
                        IncludedBadge { iconName: "star"; label: "Соцсети" }
                        IncludedBadge { iconName: "check"; label: "Плитка Android" }
                        IncludedBadge { iconName: "check"; label: "Без рекламы" }
                    }
                }
                Card {
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        SupportStatusLine { Layout.fillWidth: true; good: true; label: "Сессия"; text: "Вход выполнен" }
                        SupportStatusLine { Layout.fillWidth: true; good: false; label: "WireGuard"; text: "Компонент не найден" }
                    }
                }
                Card {
                    Layout.fillWidth: true
                    BottomSheetFrame { width: parent.width; title: "Язык"; subtitle: "Выбери значение"; iconName: "language"
                        Label { text: "Содержимое" } }
                }
            }
        }
    })"_s);
    // Finding the page title shows the composite loaded and laid out before the screenshots are
    // taken.
    EXPECT_TRUE(gui.isShown(u"pageTitleText"_s));
    gui.screenshots(u"shared-elements"_s);
}

}  // namespace
}  // namespace vantrel
