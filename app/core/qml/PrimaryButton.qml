import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// The main action of a screen: filled with the accent colour, white text as written.
Button {
    id: button

    font.capitalization: Font.MixedCase
    font.bold: true
    topInset: 4
    bottomInset: 4
    implicitHeight: 52
    opacity: enabled ? 1 : 0.6

    background: Rectangle {
        implicitHeight: 44
        radius: 12
        color: button.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent
    }
    // An optional icon before the text (AppIcon's names).
    property string iconName

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        RowLayout {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: 8
            AppIcon {
                visible: button.iconName.length > 0
                name: button.iconName
                color: Theme.textOnAccent
                implicitWidth: 20
                implicitHeight: 20
            }
            Label {
                Layout.fillWidth: true
                text: button.text
                font: button.font
                color: Theme.textOnAccent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }
}
