import QtQuick
import QtQuick.Controls.Material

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
    contentItem: Label {
        text: button.text
        font: button.font
        color: button.enabled ? Theme.accent : Theme.mutedText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
