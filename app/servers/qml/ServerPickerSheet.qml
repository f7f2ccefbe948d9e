import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The server picker: every entry of the list in order. The automatic entry and ready
// servers are green and can be tapped; the others are yellow, marked "Недоступен" and
// disabled. The chosen entry carries a check mark. Any screen shows it by placing this
// sheet over itself and calling catalogue.openServerPicker().
SheetOverlay {
    id: sheet

    required property CatalogueState catalogue

    shown: catalogue.serverPickerOpen
    panelName: "serverPicker"
    scrimName: "serverPickerScrim"
    contentHeight: frame.implicitHeight
    onDismissed: catalogue.closeServerPicker()

    BottomSheetFrame {
        id: frame
        anchors.fill: parent
        title: "Выбор сервера"
        iconName: "globe"

        Item {
            anchors.fill: parent
            implicitHeight: list.contentHeight + closeButton.implicitHeight + 12

            ListView {
                id: list
                objectName: "serverPickerList"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: closeButton.top
                anchors.bottomMargin: 12
                clip: true
                spacing: 8
                boundsBehavior: Flickable.StopAtBounds
                model: sheet.catalogue.serverRows
                ScrollBar.vertical: ScrollBar {}

                delegate: ItemDelegate {
                    id: row

                    required property var modelData
                    required property int index
                    readonly property color tone: modelData.kind === "unready" ? Theme.warning : Theme.accent

                    objectName: "serverRow" + index
                    width: ListView.view.width
                    enabled: modelData.enabled
                    horizontalPadding: 14
                    verticalPadding: 10
                    onClicked: sheet.catalogue.pickServer(modelData.id)
                    background: Rectangle {
                        radius: 14
                        color: row.modelData.selected ? Theme.tinted(Theme.accentSoft) : Theme.background
                        border.width: 1
                        border.color: row.modelData.selected ? Theme.accent : Theme.border
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        AppIcon {
                            objectName: "serverRowIcon" + row.index
                            name: ({ "auto": "sparkle", "ready": "globe", "unready": "warning" })[row.modelData.kind]
                            color: row.tone
                            implicitWidth: 24
                            implicitHeight: 24
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "serverRowTitle" + row.index
                                Layout.fillWidth: true
                                text: row.modelData.title
                                font.weight: Font.Black
                                elide: Text.ElideRight
                                opacity: row.enabled ? 1 : 0.7
                            }
                            Label {
                                objectName: "serverRowSubtitle" + row.index
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: row.modelData.subtitle
                                font.pixelSize: Theme.smallSize
                                color: Theme.mutedText
                                elide: Text.ElideRight
                            }
                        }
                        AppIcon {
                            objectName: "serverRowMark" + row.index
                            name: row.modelData.selected ? "check" : "chevron"
                            color: row.modelData.selected ? Theme.accent : Theme.mutedText
                            implicitWidth: 20
                            implicitHeight: 20
                        }
                    }
                }
            }
            SecondaryButton {
                id: closeButton
                objectName: "serverPickerClose"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                text: "Закрыть"
                onClicked: sheet.catalogue.closeServerPicker()
            }
        }
    }
}
