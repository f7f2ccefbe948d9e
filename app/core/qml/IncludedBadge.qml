import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// A pill-shaped label with a small accent icon.
Rectangle {
    property alias iconName: glyph.name
    property alias label: text.text

    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 12
    radius: height / 2
    color: Theme.tinted(Theme.accentSoft)
    border.width: 1
    border.color: Theme.border

    RowLayout {
        id: content
        anchors.centerIn: parent
        spacing: 6
        AppIcon {
            id: glyph
            color: Theme.accent
            implicitWidth: 16
            implicitHeight: 16
        }
        Label {
            id: text
            font.pixelSize: Theme.smallSize + 1
            font.bold: true
        }
    }
}
