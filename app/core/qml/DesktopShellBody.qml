import QtQuick

// A soft background gradient with the content aligned to the top centre: at most 980 px
// wide when the available width is at least 760 px, otherwise at most 560 px. Children
// fill the content area.
Item {
    id: shellBody

    readonly property int maxContentWidth: width >= 760 ? 980 : 560
    default property alias content: contentArea.data

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.gradientTop }
            GradientStop { position: 0.6; color: Theme.background }
        }
    }
    Item {
        id: contentArea
        objectName: "desktopShellContent"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, shellBody.maxContentWidth)
    }
}
