import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// The shell's bottom navigation: "VPN", "Trial" and "Настройки". `selected(index)` tells a
// tap; the current item is marked with an accent pill.
Rectangle {
    id: bar

    property int currentIndex
    signal selected(int index)

    readonly property var items: [
        { text: "VPN", icon: "key", objectName: "navVpn" },
        { text: "Trial", icon: "star", objectName: "navTrial" },
        { text: "Настройки", icon: "settings", objectName: "navSettings" }
    ]

    implicitHeight: 68
    color: Theme.surface

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.border
    }
    RowLayout {
        anchors.fill: parent
        anchors.topMargin: 1
        spacing: 0
        Repeater {
            model: bar.items
            AbstractButton {
                id: item

                required property var modelData
                required property int index
                readonly property bool current: index === bar.currentIndex

                objectName: modelData.objectName
                Layout.fillWidth: true
                Layout.fillHeight: true
                onClicked: bar.selected(index)

                contentItem: Column {
                    spacing: 4
                    topPadding: 8
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 56
                        height: 30
                        radius: 15
                        color: item.current ? Theme.tinted(Theme.accentSoft) : "transparent"
                        AppIcon {
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            name: item.modelData.icon
                            color: item.current ? Theme.accent : Theme.mutedText
                        }
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: item.modelData.text
                        font.pixelSize: Theme.smallSize
                        font.bold: item.current
                        color: item.current ? Theme.accent : Theme.mutedText
                    }
                }
            }
        }
    }
}
