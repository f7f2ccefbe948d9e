import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// A check icon in the accent colour when good, an information icon in yellow otherwise;
// the label in bold (at most two lines, cut with an ellipsis) and the text below it.
RowLayout {
    property alias label: labelText.text
    property bool good
    property alias text: detailText.text

    spacing: 10

    AppIcon {
        Layout.alignment: Qt.AlignTop
        name: parent.good ? "check" : "info"
        color: parent.good ? Theme.accent : Theme.warning
        implicitWidth: 22
        implicitHeight: 22
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            id: labelText
            objectName: "supportStatusLabel"
            Layout.fillWidth: true
            font.pixelSize: Theme.bodySize
            font.bold: true
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Label {
            id: detailText
            Layout.fillWidth: true
            visible: text.length > 0
            font.pixelSize: Theme.smallSize + 1
            color: Theme.mutedText
            wrapMode: Text.Wrap
        }
    }
}
