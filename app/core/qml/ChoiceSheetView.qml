import QtQuick
import QtQuick.Controls.Material
import Vantrel
import QtQuick.Layouts

// The modal bottom sheet of a ChoiceSheet: a scrim over the screen and a panel from the
// bottom with the options, 10 px apart; the current one carries a check mark, the others a
// chevron. A tap on an option answers it; a tap on the scrim or Escape closes the sheet
// without an answer.
Item {
    id: view

    required property ChoiceSheet sheet

    visible: sheet.open || closing.running
    focus: sheet.open
    Keys.onEscapePressed: sheet.dismiss()

    states: State {
        name: "open"
        when: view.sheet.open
        PropertyChanges {
            target: panel
            y: view.height - panel.height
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
            objectName: "choiceSheetScrim"
            anchors.fill: parent
            enabled: view.sheet.open
            onClicked: view.sheet.dismiss()
        }
    }
    Rectangle {
        id: panel

        objectName: "choiceSheet"
        width: Math.min(view.width, 560)
        height: frame.implicitHeight + 40
        anchors.horizontalCenter: parent.horizontalCenter
        y: view.height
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
        BottomSheetFrame {
            id: frame
            anchors.fill: parent
            anchors.margins: 18
            anchors.bottomMargin: 22
            title: view.sheet.title
            subtitle: view.sheet.subtitle
            iconName: "language"

            Column {
                width: parent.width
                spacing: 10
                Repeater {
                    model: view.sheet.options
                    ItemDelegate {
                        id: option

                        required property string modelData
                        required property int index
                        readonly property bool current: modelData === view.sheet.current

                        objectName: "choiceOption" + index
                        width: parent.width
                        horizontalPadding: 14
                        onClicked: view.sheet.pick(modelData)
                        background: Rectangle {
                            radius: 14
                            color: option.current ? Theme.tinted(Theme.accentSoft) : Theme.background
                            border.width: 1
                            border.color: option.current ? Theme.accent : Theme.border
                        }
                        contentItem: RowLayout {
                            spacing: 10
                            Label {
                                Layout.fillWidth: true
                                text: option.modelData
                                font.bold: option.current
                                elide: Text.ElideRight
                            }
                            AppIcon {
                                name: option.current ? "check" : "chevron"
                                color: option.current ? Theme.accent : Theme.mutedText
                                implicitWidth: 20
                                implicitHeight: 20
                            }
                        }
                    }
                }
            }
        }
    }
}
