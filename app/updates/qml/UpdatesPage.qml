import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The updates page, a full page over the shell: a bar with the way back, the title and the
// "Проверить" action; then, once the manifest is in, the header, the status lines, the
// changelog and the action card with the download's progress. Everything shown comes from
// the state.
Rectangle {
    id: page

    required property UpdatesPageState pageState
    signal closeRequested()

    objectName: "updatesPage"
    color: Theme.background

    // The automatic start waits until the page has been drawn.
    FrameWatch {
        active: page.pageState.awaitingFrame
        onShown: page.pageState.frameShown()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4
            ToolButton {
                objectName: "updatesBack"
                contentItem: AppIcon { name: "back" }
                ToolTip.visible: hovered
                ToolTip.text: "Назад"
                onClicked: page.closeRequested()
            }
            Label {
                Layout.fillWidth: true
                text: "Обновления"
                font.pixelSize: Theme.bodySize + 4
                font.bold: true
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "updatesRefresh"
                enabled: !page.pageState.loading
                contentItem: AppIcon { name: "refresh"; color: parent.enabled ? Theme.text : Theme.mutedText }
                ToolTip.visible: hovered
                ToolTip.text: "Проверить"
                onClicked: page.pageState.refresh()
            }
        }
        DesktopShellBody {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "updatesLoading"
                anchors.centerIn: parent
                visible: page.pageState.loading
                running: visible
            }
            Flickable {
                anchors.fill: parent
                visible: !page.pageState.loading
                contentHeight: body.implicitHeight + 48
                clip: true
                ScrollBar.vertical: ScrollBar {}

                UpdatesPageBody {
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
