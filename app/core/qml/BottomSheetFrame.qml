import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// The top part of a modal bottom sheet: a drag handle, an icon tile with title and subtitle,
// then the content, which takes the remaining height.
ColumnLayout {
    property alias title: titleLabel.text
    property alias subtitle: subtitleLabel.text
    property alias iconName: tile.iconName
    default property alias content: body.data

    spacing: 14

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 4
        implicitWidth: 40
        implicitHeight: 4
        radius: 2
        color: Theme.border
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        IconTile {
            id: tile
            size: 40
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                id: titleLabel
                Layout.fillWidth: true
                font.pixelSize: Theme.bodySize + 4
                font.bold: true
                wrapMode: Text.Wrap
            }
            Label {
                id: subtitleLabel
                Layout.fillWidth: true
                visible: text.length > 0
                font.pixelSize: Theme.smallSize + 1
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
        }
    }
    Item {
        id: body
        Layout.fillWidth: true
        Layout.fillHeight: true
        // The content's own height, so content that fills the body can still size the sheet.
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
    }
}
