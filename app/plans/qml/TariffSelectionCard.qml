import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The tariff selection: traffic pack, devices, applications with unlimited traffic and the
// options, then the service's price for exactly this selection.
Card {
    id: card

    required property TariffState tariff

    ColumnLayout {
        width: parent.width
        spacing: 10

        SectionTitle {
            Layout.fillWidth: true
            text: "Подбор тарифа"
        }

        Label {
            text: "Пакет трафика"
            font.bold: true
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: card.tariff.packChoices
                TariffChip {
                    required property var modelData
                    objectName: "pack_" + modelData.name
                    text: modelData.title
                    chosen: card.tariff.trafficPack === modelData.name
                    onClicked: card.tariff.chooseTrafficPack(modelData.name)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                Layout.fillWidth: true
                text: "Устройства"
                font.bold: true
            }
            TariffChip {
                objectName: "devicesRemove"
                font.pixelSize: Theme.bodySize + 4
                text: "−"
                enabled: card.tariff.canRemoveDevice
                onClicked: card.tariff.removeDevice()
            }
            Label {
                objectName: "devicesValue"
                Layout.minimumWidth: 24
                horizontalAlignment: Text.AlignHCenter
                text: String(card.tariff.devices)
                font.pixelSize: Theme.bodySize + 2
                font.bold: true
            }
            TariffChip {
                objectName: "devicesAdd"
                font.pixelSize: Theme.bodySize + 4
                text: "+"
                enabled: card.tariff.canAddDevice
                onClicked: card.tariff.addDevice()
            }
        }

        Label {
            text: "Безлимитные приложения"
            font.bold: true
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: card.tariff.appChoices
                TariffChip {
                    required property var modelData
                    objectName: "app_" + modelData.name
                    text: modelData.title
                    chosen: card.tariff.selectedApps.indexOf(modelData.name) >= 0
                    onClicked: card.tariff.toggleApp(modelData.name)
                }
            }
        }

        SwitchRow {
            objectName: "optDedicatedIp"
            Layout.fillWidth: true
            title: "Выделенный IP"
            line: "Отдельный адрес только для тебя"
            value: card.tariff.optDedicatedIp
            onToggled: on => card.tariff.chooseOptDedicatedIp(on)
        }
        SwitchRow {
            objectName: "optAutoRenew"
            Layout.fillWidth: true
            title: "Автопродление"
            line: "Продлевать доступ автоматически"
            value: card.tariff.optAutoRenew
            onToggled: on => card.tariff.chooseOptAutoRenew(on)
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: quote.implicitHeight + 20
            radius: 12
            color: Theme.tinted(Theme.accentSoft)
            border.width: 1
            border.color: Theme.border
            Label {
                id: quote
                objectName: "tariffQuote"
                anchors.fill: parent
                anchors.margins: 10
                text: card.tariff.quoteLine
                font.bold: true
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
