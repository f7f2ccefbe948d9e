import QtQuick
import QtQuick.Controls

// The root screen.
Item {
    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: Theme.lightBackground
    }

    Label {
        anchors.centerIn: parent
        text: "Vantrel"
        color: Theme.accent
        font.family: Theme.fontFamily
        font.pixelSize: 32
    }
}
