import QtQuick
import QtQuick.Controls.Material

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
    contentItem: Label {
        text: button.text
        font: button.font
        color: Theme.textOnAccent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
