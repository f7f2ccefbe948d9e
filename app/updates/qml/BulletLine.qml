import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// One changelog entry behind a green "• ".
RowLayout {
    property alias text: entry.text

    spacing: 6

    Label {
        Layout.alignment: Qt.AlignTop
        text: "•"
        color: Theme.accent
        font.bold: true
    }
    Label {
        id: entry
        objectName: "changelogEntry"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
}
