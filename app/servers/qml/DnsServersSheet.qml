import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The DNS servers the tunnel uses: the VPN server's, or the user's own addresses typed as a
// list. "Сохранить" keeps the choice unless the list is refused (the reason shows under the
// field), "Отмена" drops it. The settings screen opens it with protection.openDnsEditor().
SheetOverlay {
    id: sheet

    required property LeakProtectionState protection

    shown: protection.dnsEditorOpen
    panelName: "dnsServersSheet"
    scrimName: "dnsServersSheetScrim"
    contentHeight: frame.implicitHeight
    onDismissed: protection.cancelDnsEditor()

    BottomSheetFrame {
        id: frame
        anchors.fill: parent
        title: "DNS-серверы"
        subtitle: "Через них Vantrel находит адреса сайтов, пока VPN включён"
        iconName: "globe"

        ColumnLayout {
            anchors.fill: parent
            spacing: 10

            Repeater {
                model: [
                    { custom: false, name: "dnsChoiceServer", title: "От сервера VPN", line: "Рекомендуем: запросы идут через туннель" },
                    { custom: true, name: "dnsChoiceCustom", title: "Свои", line: "Адреса IPv4 или IPv6 через запятую" }
                ]
                delegate: ItemDelegate {
                    id: choice

                    required property var modelData
                    readonly property bool chosen: sheet.protection.dnsEditorCustom === modelData.custom

                    objectName: modelData.name
                    Layout.fillWidth: true
                    horizontalPadding: 14
                    verticalPadding: 6
                    onClicked: sheet.protection.dnsEditorCustom = modelData.custom
                    background: Rectangle {
                        radius: 14
                        color: Theme.background
                        border.width: 1
                        border.color: choice.chosen ? Theme.accent : Theme.border
                    }
                    contentItem: RowLayout {
                        spacing: 10
                        RadioButton {
                            checked: choice.chosen
                            padding: 0
                            onClicked: sheet.protection.dnsEditorCustom = choice.modelData.custom
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: choice.modelData.title
                                font.bold: true
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: choice.modelData.line
                                font.pixelSize: Theme.smallSize + 1
                                color: Theme.mutedText
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
            AuthFormField {
                Layout.fillWidth: true
                caption: "Адреса DNS-серверов"
                fieldName: "dnsServersField"
                placeholderText: "1.1.1.1, 2606:4700:4700::1111"
                text: sheet.protection.dnsEditorText
                inputEnabled: sheet.protection.dnsEditorCustom
                onEdited: value => sheet.protection.dnsEditorText = value
                onAccepted: sheet.protection.confirmDnsEditor()
            }
            Label {
                objectName: "dnsServersError"
                Layout.fillWidth: true
                visible: text.length > 0
                text: sheet.protection.dnsEditorError
                font.pixelSize: Theme.smallSize + 1
                color: Theme.danger
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 12
                SecondaryButton {
                    objectName: "dnsServersCancel"
                    Layout.fillWidth: true
                    text: "Отмена"
                    onClicked: sheet.protection.cancelDnsEditor()
                }
                PrimaryButton {
                    objectName: "dnsServersSave"
                    Layout.fillWidth: true
                    text: "Сохранить"
                    onClicked: sheet.protection.confirmDnsEditor()
                }
            }
        }
    }
}
