import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The applications whose networks social-only routing sends through the tunnel: one row
// with a check box per application. "Готово" keeps the choice (at least one application),
// "Отмена" drops it. Any screen shows it by placing this sheet over itself and calling
// splitTunnel.openSocialAppsPicker().
SheetOverlay {
    id: sheet

    required property SplitTunnelState splitTunnel

    shown: splitTunnel.appPickerOpen
    panelName: "socialAppsPicker"
    scrimName: "socialAppsPickerScrim"
    contentHeight: frame.implicitHeight
    onDismissed: splitTunnel.cancelAppPicker()

    BottomSheetFrame {
        id: frame
        anchors.fill: parent
        title: "Соцсети через VPN"
        iconName: "route"

        Item {
            anchors.fill: parent
            implicitHeight: list.contentHeight + buttons.implicitHeight + 12

            ListView {
                id: list
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: buttons.top
                anchors.bottomMargin: 12
                clip: true
                spacing: 8
                boundsBehavior: Flickable.StopAtBounds
                model: sheet.splitTunnel.appRows
                ScrollBar.vertical: ScrollBar {}

                delegate: ItemDelegate {
                    id: row

                    required property var modelData
                    required property int index

                    objectName: "socialAppRow" + index
                    width: ListView.view.width
                    horizontalPadding: 14
                    verticalPadding: 4
                    onClicked: sheet.splitTunnel.toggleApp(modelData.name)
                    background: Rectangle {
                        radius: 14
                        color: Theme.background
                        border.width: 1
                        border.color: row.modelData.checked ? Theme.accent : Theme.border
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        AppIcon {
                            name: row.modelData.name
                            color: Theme.accent
                            implicitWidth: 24
                            implicitHeight: 24
                        }
                        Label {
                            objectName: "socialAppTitle" + row.index
                            Layout.fillWidth: true
                            text: row.modelData.title
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        CheckBox {
                            objectName: "socialAppCheck" + row.index
                            checked: row.modelData.checked
                            onClicked: sheet.splitTunnel.toggleApp(row.modelData.name)
                        }
                    }
                }
            }
            RowLayout {
                id: buttons
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                spacing: 12
                SecondaryButton {
                    objectName: "socialAppsCancel"
                    Layout.fillWidth: true
                    text: "Отмена"
                    onClicked: sheet.splitTunnel.cancelAppPicker()
                }
                PrimaryButton {
                    objectName: "socialAppsDone"
                    Layout.fillWidth: true
                    text: "Готово"
                    onClicked: sheet.splitTunnel.confirmAppPicker()
                }
            }
        }
    }
}
