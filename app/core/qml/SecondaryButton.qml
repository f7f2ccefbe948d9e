import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// A second choice beside a primary button: outlined, accent text as written.
Button {
    id: button

    flat: true
    font.capitalization: Font.MixedCase
    font.bold: true
    topInset: 4
    bottomInset: 4
    implicitHeight: 52

    background: Rectangle {
        implicitHeight: 44
        radius: 12
        color: button.down ? Theme.tinted(Theme.accentSoft) : "transparent"
        border.width: 1
        border.color: button.enabled ? Theme.accent : Theme.border
    }
    // An optional icon before the text (AppIcon's names).
    property string iconName
    readonly property color tone: enabled ? Theme.accent : Theme.mutedText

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
                color: button.tone
                implicitWidth: 20
                implicitHeight: 20
            }
            Label {
                Layout.fillWidth: true
                text: button.text
                font: button.font
                color: button.tone
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }
}
