import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// The head of a page: an icon tile in the accent colour, beside it the title (large, bold)
// and the subtitle (small, muted).
RowLayout {
    property alias title: titleLabel.text
    property alias subtitle: subtitleLabel.text
    property alias iconName: tile.iconName

    spacing: 14

    IconTile {
        id: tile
        Layout.alignment: Qt.AlignTop
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            id: titleLabel
            objectName: "pageTitleText"
            Layout.fillWidth: true
            font.pixelSize: Theme.titleSize
            font.bold: true
            wrapMode: Text.Wrap
        }
        Label {
            id: subtitleLabel
            Layout.fillWidth: true
            font.pixelSize: Theme.smallSize + 1
            color: Theme.mutedText
            wrapMode: Text.Wrap
        }
    }
}
