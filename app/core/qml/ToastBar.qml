import QtQuick
import QtQuick.Controls.Material
import Vantrel

// The transient message bar at the bottom of the window; it shows the toast queue's current
// text and fades out when the queue has nothing to show.
Rectangle {
    id: bar

    required property ToastQueue toasts
    readonly property bool showing: toasts.text.length > 0

    objectName: "toastBar"
    implicitHeight: message.implicitHeight + 28
    radius: 10
    color: Theme.dark ? "#E8F3ED" : "#1F2D27"
    opacity: showing ? 1 : 0
    visible: opacity > 0

    Behavior on opacity {
        NumberAnimation { duration: 150 }
    }

    Label {
        id: message
        objectName: "toastText"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        text: bar.toasts.text
        color: Theme.dark ? "#10221B" : "#FFFFFF"
        wrapMode: Text.Wrap
    }
}
