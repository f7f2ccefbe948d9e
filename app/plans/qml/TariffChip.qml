import QtQuick
import QtQuick.Controls.Material
import Vantrel

// One choice of the plan tab (a traffic pack, an application): a rounded pill, filled with
// the accent colour while chosen. Taps go to the owner, which decides what is chosen.
Button {
    id: chip

    property bool chosen

    flat: true
    font.capitalization: Font.MixedCase
    font.bold: chip.chosen
    topInset: 0
    bottomInset: 0
    leftPadding: 14
    rightPadding: 14
    implicitHeight: 36

    background: Rectangle {
        radius: height / 2
        color: chip.chosen ? Theme.accent : (chip.down ? Theme.tinted(Theme.accentSoft) : Theme.surface)
        border.width: 1
        border.color: chip.chosen ? Theme.accent : Theme.border
    }
    contentItem: Label {
        text: chip.text
        font: chip.font
        color: chip.chosen ? Theme.textOnAccent : Theme.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
