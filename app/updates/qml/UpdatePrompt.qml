import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The update prompt of the shell's update gate: a modal dialog over a scrim that a tap
// outside does not close. "Обновить" opens the updates page; the close button in the upper
// right corner closes the prompt for this version.
Item {
    id: view

    required property UpdateGate gate

    visible: gate.promptOpen

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        // Taps outside the dialog go nowhere.
        MouseArea {
            anchors.fill: parent
        }
    }
    Card {
        objectName: "updatePrompt"
        anchors.centerIn: parent
        width: Math.min(view.width - 48, 460)

        ColumnLayout {
            width: parent.width
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                IconTile {
                    iconName: "update"
                }
                Item {
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "updatePromptClose"
                    Layout.alignment: Qt.AlignTop
                    contentItem: AppIcon { name: "close" }
                    ToolTip.visible: hovered
                    ToolTip.text: "Закрыть"
                    onClicked: view.gate.closePrompt()
                }
            }
            Label {
                objectName: "updatePromptHeading"
                Layout.fillWidth: true
                text: view.gate.promptHeading
                font.pixelSize: Theme.titleSize
                font.bold: true
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "updatePromptVersion"
                Layout.fillWidth: true
                text: view.gate.promptVersionLine
                color: Theme.mutedText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: "Можно продолжить пользоваться приложением, но лучше поставить свежую версию: исправления приезжают через обновление."
                wrapMode: Text.Wrap
            }
            Repeater {
                model: view.gate.promptChangelog
                BulletLine {
                    Layout.fillWidth: true
                    text: modelData
                }
            }
            PrimaryButton {
                objectName: "updatePromptUpdate"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: "Обновить"
                iconName: "download"
                enabled: view.gate.promptCanDownload
                onClicked: view.gate.acceptPrompt()
            }
        }
    }
}
