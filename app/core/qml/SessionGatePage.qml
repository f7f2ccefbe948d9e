import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// Continue with the stored account or open the sign-in screen. Once continued, the
// bootstrap shows the shell in its place.
Item {
    id: page

    required property SessionGatePageState gate

    objectName: "sessionGatePage"

    Flickable {
        anchors.fill: parent
        visible: !page.gate.continued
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
                spacing: 14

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
                            text: "Выбери, как открыть приложение"
                            color: Theme.mutedText
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: box.implicitHeight + 24
                    radius: 14
                    color: Theme.tinted(Theme.accentSoft)
                    border.width: 1
                    border.color: Theme.border

                    ColumnLayout {
                        id: box
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 4
                        Label {
                            text: "Сохранённая сессия"
                            font.pixelSize: Theme.smallSize + 1
                            color: Theme.mutedText
                        }
                        Label {
                            objectName: "gateEmail"
                            Layout.fillWidth: true
                            text: page.gate.email
                            font.bold: true
                            wrapMode: Text.WrapAnywhere
                        }
                        Label {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            text: "Если это твой аккаунт, можно продолжить. Если устройство новое или нужен другой аккаунт, открой экран входа."
                            font.pixelSize: Theme.smallSize + 1
                            color: Theme.mutedText
                            wrapMode: Text.Wrap
                        }
                    }
                }
                PrimaryButton {
                    objectName: "gateContinueButton"
                    Layout.fillWidth: true
                    text: page.gate.continueText
                    enabled: !page.gate.busy
                    onClicked: page.gate._continue()
                }
                SecondaryButton {
                    objectName: "gateSwitchAccountButton"
                    Layout.fillWidth: true
                    text: "Войти или зарегистрироваться"
                    enabled: !page.gate.busy
                    onClicked: page.gate.switchAccount()
                }
            }
        }
    }
}
