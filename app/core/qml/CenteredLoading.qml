import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// The loading screen: a centred card at most 420 px wide with a key icon, the product name,
// an indeterminate progress bar, the status text and a note.
Item {
    id: loading

    property string statusText

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Card {
            id: card
            anchors.centerIn: parent
            width: Math.min(420, loading.width - 32)

            ColumnLayout {
                width: parent.width
                spacing: 12
                IconTile {
                    Layout.alignment: Qt.AlignHCenter
                    iconName: "key"
                    size: 56
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Vantrel"
                    font.pixelSize: Theme.titleSize + 2
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Готовим защищённое подключение"
                    color: Theme.mutedText
                    wrapMode: Text.Wrap
                }
                ProgressBar {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    indeterminate: true
                    Material.accent: Theme.accent
                }
                Label {
                    objectName: "loadingStatusText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: loading.statusText
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Обычно это занимает пару секунд. Если система готовит VPN-компонент, приложение само продолжит загрузку."
                    font.pixelSize: Theme.smallSize + 1
                    color: Theme.mutedText
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
