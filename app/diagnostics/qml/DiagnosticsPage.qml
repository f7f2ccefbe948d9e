import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The support page, a full page over the shell: a bar with the way back, the title and the
// refresh action; a spinner while the machine is read, then the status and report cards.
Rectangle {
    id: page

    required property DiagnosticsPageState pageState
    signal closeRequested()

    objectName: "diagnosticsPage"
    color: Theme.background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4
            ToolButton {
                objectName: "diagnosticsBack"
                contentItem: AppIcon { name: "back" }
                ToolTip.visible: hovered
                ToolTip.text: "Назад"
                onClicked: page.closeRequested()
            }
            Label {
                Layout.fillWidth: true
                text: "Поддержка"
                font.pixelSize: Theme.bodySize + 4
                font.bold: true
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "diagnosticsRefresh"
                enabled: !page.pageState.refreshing
                contentItem: AppIcon { name: "refresh"; color: parent.enabled ? Theme.text : Theme.mutedText }
                ToolTip.visible: hovered
                ToolTip.text: "Обновить"
                onClicked: page.pageState.refresh()
            }
        }
        DesktopShellBody {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "diagnosticsLoading"
                anchors.centerIn: parent
                visible: page.pageState.refreshing
                running: visible
            }
            Flickable {
                anchors.fill: parent
                visible: !page.pageState.refreshing
                contentHeight: body.implicitHeight + 48
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar {}

                DiagnosticsPageBody {
                    id: body
                    pageState: page.pageState
                    x: 24
                    y: 16
                    width: parent.width - 48
                }
            }
        }
    }
}
