import QtQuick
import QtQuick.Controls.Material
import Vantrel
import QtQuick.Layouts

// The modal bottom sheet of a ChoiceSheet: a scrim over the screen and a panel from the
// bottom with the options, 10 px apart; the current one carries a check mark, the others a
// chevron. A tap on an option answers it; a tap on the scrim or Escape closes the sheet
// without an answer.
SheetOverlay {
    id: view

    required property ChoiceSheet sheet

    shown: sheet.open
    panelName: "choiceSheet"
    scrimName: "choiceSheetScrim"
    contentHeight: frame.implicitHeight
    onDismissed: sheet.dismiss()

    BottomSheetFrame {
        id: frame
        anchors.fill: parent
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
