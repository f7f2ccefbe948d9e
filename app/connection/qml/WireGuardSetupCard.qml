import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The card that offers to install WireGuard, tinted in a light warning colour: a heading,
// the title and text given, "Установить" ("Установка…" while installing) and "Проверить
// снова", both disabled while installing. Taps go to the two signals.
Card {
    id: card

    property string title
    property string text
    property bool installing: false

    signal install
    signal checkAgain

    objectName: "wireGuardSetupCard"
    tint: "#FEF6D8"

    ColumnLayout {
        width: parent.width
        spacing: 10

        RowLayout {
            spacing: 8
            AppIcon {
                name: "download"
                implicitWidth: 20
                implicitHeight: 20
                color: Theme.text
            }
            Label {
                text: "Подготовка Windows"
                font.pixelSize: Theme.smallSize + 1
                color: Theme.mutedText
            }
        }
        Label {
            objectName: "wireGuardSetupTitle"
            Layout.fillWidth: true
            text: card.title
            font.bold: true
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "wireGuardSetupText"
            Layout.fillWidth: true
            text: card.text
            color: Theme.mutedText
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            PrimaryButton {
                id: installButton
                objectName: "wireGuardInstallButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: card.installing ? "Установка…" : "Установить"
                enabled: !card.installing
                onClicked: card.install()
                contentItem: Item {
                    implicitWidth: row.implicitWidth
                    implicitHeight: row.implicitHeight
                    Row {
                        id: row
                        anchors.centerIn: parent
                        spacing: 8
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "download"
                            width: 18
                            height: 18
                            color: Theme.textOnAccent
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: installButton.text
                            font: installButton.font
                            color: Theme.textOnAccent
                        }
                    }
                }
            }
            SecondaryButton {
                objectName: "wireGuardCheckAgainButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "Проверить снова"
                enabled: !card.installing
                onClicked: card.checkAgain()
            }
        }
    }
}
