import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The modal about dialog over a scrim: the title "Vantrel", the text and "Ок".
Item {
    id: view

    required property SettingsState settings

    visible: settings.aboutShown
    focus: settings.aboutShown
    Keys.onEscapePressed: settings.closeAbout()

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        MouseArea {
            anchors.fill: parent
        }
    }
    Card {
        objectName: "aboutDialog"
        anchors.centerIn: parent
        width: Math.min(460, view.width - 32)

        ColumnLayout {
            width: parent.width
            spacing: 12

            Label {
                objectName: "aboutTitle"
                Layout.fillWidth: true
                text: "Vantrel"
                font.pixelSize: Theme.titleSize - 4
                font.bold: true
            }
            Label {
                objectName: "aboutText"
                Layout.fillWidth: true
                text: view.settings.aboutText
                font.pixelSize: Theme.bodySize
                wrapMode: Text.Wrap
            }
            PrimaryButton {
                objectName: "aboutOk"
                Layout.alignment: Qt.AlignRight
                Layout.preferredWidth: 120
                text: "Ок"
                onClicked: view.settings.closeAbout()
            }
        }
    }
}
