import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The settings tab: appearance, start with the system, the tunnel's protection (leak
// protection, DNS servers), the account's contacts and sign-out, and the ways to the updates
// page, the support page and the about dialog. Every value and action is the shell's; the
// page only binds and forwards taps.
Item {
    id: page

    required property RootShellState shell
    readonly property SettingsState settings: shell.settings
    readonly property SystemStartState systemStart: shell.systemStart

    objectName: "settingsPage"

    // An autostart entry may have been removed by hand since the last look.
    Component.onCompleted: systemStart.readStartWithSystem()

    Flickable {
        id: scroller
        objectName: "settingsScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 16

            PageTitle {
                Layout.fillWidth: true
                title: "Настройки"
                subtitle: "Аккаунт и параметры приложения"
                iconName: "settings"
            }
            Card {
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    SectionTitle {
                        Layout.fillWidth: true
                        text: "Внешний вид"
                    }
                    SwitchRow {
                        objectName: "settingsDarkTheme"
                        Layout.fillWidth: true
                        title: "Тёмная тема"
                        line: "Меняет тему приложения"
                        value: page.shell.themeMode === "dark"
                        onToggled: on => page.shell.setThemeMode(on ? "dark" : "light")
                    }
                    MenuSeparator { Layout.fillWidth: true }
                    SettingsNavRow {
                        objectName: "settingsLanguage"
                        title: "Язык"
                        value: page.shell.language
                        iconName: "language"
                        onClicked: page.shell.pickLanguage()
                    }
                }
            }
            Card {
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    SectionTitle {
                        Layout.fillWidth: true
                        text: "Запуск"
                    }
                    SwitchRow {
                        objectName: "settingsStartWithSystem"
                        Layout.fillWidth: true
                        title: "Запускать вместе с системой"
                        line: "Vantrel тихо ждёт в трее после входа в систему"
                        value: page.systemStart.startWithSystem
                        onToggled: on => page.systemStart.setStartWithSystem(on)
                    }
                    MenuSeparator { Layout.fillWidth: true }
                    SwitchRow {
                        objectName: "settingsConnectOnStart"
                        Layout.fillWidth: true
                        title: "Подключать VPN при запуске"
                        line: "Когда Vantrel стартует вместе с системой, VPN включится сам — с сохранённым аккаунтом"
                        value: page.systemStart.connectOnStart
                        onToggled: on => page.systemStart.setConnectOnStart(on)
                    }
                    MenuSeparator { Layout.fillWidth: true }
                    SwitchRow {
                        objectName: "settingsKeepVpnOn"
                        Layout.fillWidth: true
                        title: "Не выключать VPN при перезагрузке"
                        line: "Включённый VPN поднимется сам ещё до входа в систему"
                        value: page.systemStart.keepVpnOnAcrossRestarts
                        onToggled: on => page.systemStart.setKeepVpnOnAcrossRestarts(on)
                    }
                }
            }
            Card {
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    SectionTitle {
                        Layout.fillWidth: true
                        text: "Защита"
                    }
                    SwitchRow {
                        objectName: "settingsLeakProtection"
                        Layout.fillWidth: true
                        title: "Защита от утечек"
                        line: "В обычном режиме весь трафик и DNS идут только через VPN"
                        value: page.shell.leakProtection.leakProtection
                        onToggled: on => page.shell.leakProtection.switchLeakProtection(on)
                    }
                    MenuSeparator { Layout.fillWidth: true }
                    SettingsNavRow {
                        objectName: "settingsDnsServers"
                        title: "DNS-серверы"
                        value: page.shell.leakProtection.dnsServersText
                        iconName: "globe"
                        onClicked: page.shell.leakProtection.openDnsEditor()
                    }
                }
            }
            Card {
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    SectionTitle {
                        Layout.fillWidth: true
                        text: "Аккаунт"
                    }
                    SettingsNavRow {
                        objectName: "settingsEmail"
                        title: "Почта"
                        value: page.settings.emailText
                        iconName: "mail"
                        onClicked: page.shell.contacts.refreshEmailStatus()
                    }
                    MenuSeparator { Layout.fillWidth: true }
                    SettingsNavRow {
                        objectName: "settingsPhone"
                        title: "Телефон"
                        value: page.settings.phoneText
                        iconName: "phone"
                        onClicked: page.shell.contacts.openPhoneBinding()
                    }
                    MenuSeparator { Layout.fillWidth: true }
                    SettingsActionRow {
                        objectName: "settingsLogout"
                        title: "Выйти"
                        line: "Сбросить сессию на этом устройстве"
                        iconName: "logout"
                        onClicked: page.shell.logout()
                    }
                }
            }
            Card {
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    SectionTitle {
                        Layout.fillWidth: true
                        text: "О приложении"
                    }
                    SettingsActionRow {
                        objectName: "settingsUpdates"
                        title: "Обновления"
                        line: "Проверить свежую версию Vantrel"
                        iconName: "update"
                        onClicked: page.shell.updates.openOrdinary()
                    }
                    MenuSeparator { Layout.fillWidth: true }
                    SettingsActionRow {
                        objectName: "settingsSupport"
                        title: "Поддержка"
                        line: "Отправить закодированный отчёт в поддержку"
                        iconName: "support"
                        onClicked: page.settings.openSupport()
                    }
                    MenuSeparator { Layout.fillWidth: true }
                    SettingsActionRow {
                        objectName: "settingsAbout"
                        title: "О Vantrel"
                        line: page.settings.versionLine
                        iconName: "info"
                        onClicked: page.settings.showAbout()
                    }
                }
            }
        }
    }
}
