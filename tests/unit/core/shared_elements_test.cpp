// The shared screen elements: the width rule of the desktop frame, the two-line label of the
// support status line, and a screenshot of every element in both themes.

#include "tests/support/gui_harness.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace Qt::StringLiterals;

TEST(SharedElements, TheHarnessCatchesEveryQmlWarning) {
    test::GuiHarness gui;
    gui.showSnippet(u"Item { width: missingThing.width }"_s);
    const QStringList warnings = gui.takeWarnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(u"missingThing"_s)) << warnings.first().toStdString();
}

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
        EXPECT_NEAR(content->x(), (row.windowWidth - row.contentWidth) / 2.0, 0.5) << "centred";
    }
}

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
        gui.showSnippet(u"Item { SupportStatusLine { width: 320; good: false; label: \"%1\"; text: \"Подробности\" } }"_s.arg(row.label));
        QQuickItem *label = gui.find(u"supportStatusLabel"_s);
        EXPECT_EQ(label->property("lineCount").toInt(), row.lines);
        EXPECT_EQ(label->property("truncated").toBool(), row.cut);
    }
}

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
    EXPECT_TRUE(gui.isShown(u"pageTitleText"_s));
    gui.screenshots(u"shared-elements"_s);
}

}  // namespace
}  // namespace vantrel
