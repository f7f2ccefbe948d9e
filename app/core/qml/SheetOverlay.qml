import QtQuick
import Vantrel

// A modal bottom sheet over the screen: a scrim and a panel rising from the window's lower
// edge while `shown`. A tap on the scrim or Escape asks to close it (`dismissed`); the
// panel's content is the sheet's own.
Item {
    id: overlay

    property bool shown: false
    property string panelName: "sheet"
    property string scrimName: "sheetScrim"
    // At most this much of the window's height; the content scrolls inside.
    readonly property real maxPanelHeight: height - 24
    default property alias content: body.data
    property real contentHeight: 0
    // The band at the window's lower edge the panel takes while on screen, so what floats
    // above the sheet (a toast) can keep clear of it.
    readonly property real coveredHeight: visible ? Math.max(0, height - panel.y) : 0

    signal dismissed()

    visible: shown || closing.running
    focus: shown
    Keys.onEscapePressed: overlay.dismissed()

    states: State {
        name: "open"
        when: overlay.shown
        PropertyChanges {
            target: panel
            y: overlay.height - panel.height
        }
        PropertyChanges {
            target: scrim
            opacity: 1
        }
    }
    transitions: [
        Transition {
            to: "open"
            NumberAnimation { properties: "y,opacity"; duration: Theme.animationMs; easing.type: Easing.OutCubic }
        },
        Transition {
            id: closing
            from: "open"
            NumberAnimation { properties: "y,opacity"; duration: Theme.animationMs; easing.type: Easing.InCubic }
        }
    ]

    Rectangle {
        id: scrim
        anchors.fill: parent
        color: Theme.scrim
        opacity: 0
        MouseArea {
            objectName: overlay.scrimName
            anchors.fill: parent
            enabled: overlay.shown
            onClicked: overlay.dismissed()
        }
    }
    Rectangle {
        id: panel

        objectName: overlay.panelName
        width: Math.min(overlay.width, 560)
        height: Math.min(overlay.contentHeight + 40, overlay.maxPanelHeight)
        anchors.horizontalCenter: parent.horizontalCenter
        y: overlay.height
        radius: 22
        color: Theme.surface
        border.width: 1
        border.color: Theme.border

        Rectangle {
            // square lower corners: the sheet rises from the window's edge
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 1
            height: parent.radius
            color: parent.color
        }
        MouseArea {
            // taps on the panel stay on the panel
            anchors.fill: parent
        }
        Item {
            id: body
            anchors.fill: parent
            anchors.margins: 18
            anchors.bottomMargin: 22
        }
    }
}
