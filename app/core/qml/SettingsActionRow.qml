import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// A tappable row: icon tile, title, muted line, chevron. `clicked` tells the tap.
ItemDelegate {
    id: row

    property alias title: titleLabel.text
    property alias line: lineLabel.text
    property alias iconName: tile.iconName

    horizontalPadding: 4
    verticalPadding: 8
    Layout.fillWidth: true

    contentItem: RowLayout {
        spacing: 12
        IconTile {
            id: tile
            size: 36
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                id: titleLabel
                Layout.fillWidth: true
                font.pixelSize: Theme.bodySize + 1
                font.bold: true
                elide: Text.ElideRight
            }
            Label {
                id: lineLabel
                Layout.fillWidth: true
                visible: text.length > 0
                font.pixelSize: Theme.smallSize + 1
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
        }
        AppIcon {
            name: "chevron"
            color: Theme.mutedText
            implicitWidth: 18
            implicitHeight: 18
        }
    }
}
