import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The VPN tab: the plan shortcut, the WireGuard setup card while the component is missing,
// the VPN button with the connection status (and the line that says leak protection is in
// force), the social-only routing card and the server card. Every text and flag comes from the connection's state; taps go back to the shell.
Item {
    id: page

    required property RootShellState shell
    readonly property ConnectionState connection: shell.connection
    readonly property SplitTunnelState routing: shell.splitTunnel

    objectName: "vpnPage"

    Flickable {
        id: scroller
        objectName: "vpnScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 16

            // The plan shortcut: a tonal full-width button.
            SettingsActionRow {
                objectName: "planButton"
                Layout.fillWidth: true
                horizontalPadding: 14
                verticalPadding: 10
                iconName: "star"
                title: "Тариф"
                line: "Текущий: " + page.shell.planName + " • открыть тариф"
                onClicked: page.shell.goToTab()
                background: Rectangle {
                    radius: 14
                    color: Theme.tinted(Theme.accentSoft)
                    border.width: 1
                    border.color: Theme.border
                }
            }

            WireGuardSetupCard {
                Layout.fillWidth: true
                visible: !page.connection.wireGuardInstalled
                title: "Установи системный компонент перед первым подключением"
                text: "Vantrel установит компонент, который нужен для подключения."
                installing: page.connection.installingWireGuard
                onInstall: page.connection.installWireGuard()
                onCheckAgain: page.connection.refreshWireGuardState()
            }

            Card {
                objectName: "connectionCard"
                Layout.fillWidth: true

                ColumnLayout {
                    width: parent.width
                    spacing: 10

                    PrimaryButton {
                        id: vpnButton
                        objectName: "vpnButton"
                        Layout.fillWidth: true
                        implicitHeight: 60
                        font.pixelSize: Theme.bodySize + 2
                        enabled: page.connection.buttonEnabled
                        text: page.connection.buttonLabel
                        onClicked: page.connection.toggleVpn()

                        // The state's icon, or a small spinner while an action runs.
                        contentItem: Item {
                            implicitWidth: face.implicitWidth
                            implicitHeight: face.implicitHeight
                            Row {
                                id: face
                                anchors.centerIn: parent
                                spacing: 10
                                BusyIndicator {
                                    objectName: "vpnButtonSpinner"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: page.connection.buttonIcon === "spinner"
                                    running: visible
                                    implicitWidth: 26
                                    implicitHeight: 26
                                    padding: 0
                                    Material.accent: Theme.textOnAccent
                                }
                                AppIcon {
                                    objectName: "vpnButtonIcon"
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: page.connection.buttonIcon !== "spinner"
                                    name: page.connection.buttonIcon
                                    width: 22
                                    height: 22
                                    color: Theme.textOnAccent
                                }
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: vpnButton.text
                                    font: vpnButton.font
                                    color: Theme.textOnAccent
                                }
                            }
                        }
                    }
                    Label {
                        objectName: "vpnStatusHeadline"
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        text: page.connection.statusHeadline
                        font.pixelSize: Theme.titleSize
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "vpnStatusHint"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: page.connection.statusHint
                        color: Theme.mutedText
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        objectName: "vpnProtectionLine"
                        Layout.fillWidth: true
                        visible: page.connection.protectionLine.length > 0
                        spacing: 8
                        AppIcon {
                            name: "verified"
                            implicitWidth: 18
                            implicitHeight: 18
                            color: Theme.accent
                        }
                        Label {
                            objectName: "vpnProtectionText"
                            Layout.fillWidth: true
                            text: page.connection.protectionLine
                            font.pixelSize: Theme.smallSize + 1
                            color: Theme.mutedText
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            Card {
                objectName: "socialOnlyCard"
                Layout.fillWidth: true

                ColumnLayout {
                    width: parent.width
                    spacing: 10

                    SwitchRow {
                        objectName: "socialOnlySwitch"
                        Layout.fillWidth: true
                        title: "Только для соц. сетей"
                        line: page.connection.socialOnlyLine
                        value: page.routing.socialOnlyEnabled
                        onToggled: on => page.routing.switchSocialOnly(on)
                    }
                    SecondaryButton {
                        objectName: "configureAppsButton"
                        Layout.fillWidth: true
                        text: "Настроить приложения"
                        iconName: "tune"
                        onClicked: page.routing.openSocialAppsPicker()
                    }
                    Label {
                        objectName: "socialOnlyNote"
                        Layout.fillWidth: true
                        text: "Функция активна. Выбранные приложения пойдут через VPN, остальной трафик останется обычным."
                        font.pixelSize: Theme.smallSize + 1
                        color: Theme.mutedText
                        wrapMode: Text.Wrap
                    }
                }
            }

            Card {
                objectName: "serverCard"
                Layout.fillWidth: true
                tint: Theme.accentSoft

                ItemDelegate {
                    objectName: "serverRow"
                    width: parent.width
                    padding: 0
                    background: null
                    onClicked: page.shell.catalogue.openServerPicker()

                    contentItem: RowLayout {
                        spacing: 12
                        IconTile {
                            iconName: "bolt"
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                text: "Сервер"
                                font.pixelSize: Theme.smallSize
                                color: Theme.mutedText
                            }
                            Label {
                                objectName: "serverTitle"
                                Layout.fillWidth: true
                                text: page.connection.serverTitle
                                font.pixelSize: Theme.bodySize + 2
                                font.bold: true
                                wrapMode: Text.Wrap
                            }
                            Label {
                                objectName: "serverSubtitle"
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: page.connection.serverSubtitle
                                font.pixelSize: Theme.smallSize + 1
                                color: Theme.mutedText
                                wrapMode: Text.Wrap
                            }
                        }
                        AppIcon {
                            name: "chevron"
                            implicitWidth: 20
                            implicitHeight: 20
                            color: Theme.mutedText
                        }
                    }
                }
            }
        }
    }
}
