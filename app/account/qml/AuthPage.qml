import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The sign-in screen: one centred card (at most 520 px wide, scrolling when the window is
// low) with the header, the WireGuard card when WireGuard is missing, the two tabs, the form
// of the selected tab (changed with a 160 ms cross-fade) and the status line. Fields and
// taps go to the state; every rule lives there.
Item {
    id: page

    required property AuthPageState auth

    objectName: "authPage"

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Card {
            id: card
            anchors.centerIn: parent
            width: Math.min(520, page.width - 32)

            ColumnLayout {
                width: parent.width
                spacing: 12

                RowLayout {
                    spacing: 14
                    IconTile {
                        iconName: "key"
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: "Vantrel"
                            font.pixelSize: Theme.titleSize
                            font.bold: true
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Войти или зарегистрироваться"
                            color: Theme.mutedText
                            wrapMode: Text.Wrap
                        }
                    }
                }
                WireGuardSetupCard {
                    Layout.fillWidth: true
                    visible: page.auth.wireGuardMissing
                    title: "Нужен системный компонент"
                    text: "Vantrel установит компонент для подключения."
                    installing: page.auth.installingWireGuard
                    onInstall: page.auth.installWireGuard()
                    onCheckAgain: page.auth.refreshWireGuardState()
                }
                TabBar {
                    id: tabs
                    Layout.fillWidth: true
                    currentIndex: page.auth.tabIndex
                    background: Item {}
                    TabButton {
                        objectName: "authCodeTab"
                        text: "Email-код"
                        font.capitalization: Font.MixedCase
                        onClicked: page.auth.tabIndex = 0
                    }
                    TabButton {
                        objectName: "authPasswordTab"
                        text: "Пароль"
                        font.capitalization: Font.MixedCase
                        onClicked: page.auth.tabIndex = 1
                    }
                }
                Item {
                    Layout.fillWidth: true
                    implicitHeight: page.auth.tabIndex === 1 ? passwordForm.implicitHeight : codeForm.implicitHeight

                    AuthCodeForm {
                        id: codeForm
                        width: parent.width
                        auth: page.auth
                        shown: page.auth.tabIndex !== 1
                    }
                    AuthPasswordForm {
                        id: passwordForm
                        width: parent.width
                        auth: page.auth
                        shown: page.auth.tabIndex === 1
                    }
                }
                Label {
                    objectName: "authStatus"
                    Layout.fillWidth: true
                    visible: page.auth.authStatus.trim().length > 0
                    text: page.auth.authStatus
                    font.pixelSize: Theme.smallSize + 1
                    color: Theme.mutedText
                    wrapMode: Text.Wrap
                }
            }
        }
    }
    ToastBar {
        toasts: page.auth.toasts
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 32, 560)
    }

    Component.onCompleted: auth.start()
}
