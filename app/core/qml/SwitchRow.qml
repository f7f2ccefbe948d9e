import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// Title and muted line on the left, a switch on the right. `toggled(on)` tells the change;
// the switch shows `value` and nothing else, so the state stays with its owner.
RowLayout {
    id: row

    property alias title: titleLabel.text
    property alias line: lineLabel.text
    property bool value
    signal toggled(bool on)

    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            id: titleLabel
            Layout.fillWidth: true
            font.pixelSize: Theme.bodySize + 1
            font.bold: true
            wrapMode: Text.Wrap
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
    Switch {
        id: toggle

        objectName: "switchRowSwitch"
        checked: row.value
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => row.value)
            row.toggled(wanted)
        }
        // Drawn with plain shapes: the same on every renderer, the software one included.
        indicator: Rectangle {
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            implicitWidth: 44
            implicitHeight: 24
            radius: height / 2
            color: toggle.checked ? Theme.accent : Theme.border

            Rectangle {
                x: toggle.checked ? parent.width - width - 3 : 3
                y: 3
                width: parent.height - 6
                height: width
                radius: width / 2
                color: "#FFFFFF"
                Behavior on x {
                    NumberAnimation { duration: 120 }
                }
            }
        }
    }
}
