import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The support page's column: its title, the four status lines and the report card with the
// send button and, after a failed send, the copy button.
ColumnLayout {
    id: body

    required property DiagnosticsPageState pageState

    spacing: 16

    PageTitle {
        Layout.fillWidth: true
        title: "Помощь и отчёт"
        subtitle: "Если VPN не подключается или работает странно, отправь отчёт в поддержку одной кнопкой."
        iconName: "support"
    }
    Card {
        Layout.fillWidth: true
        ColumnLayout {
            width: parent.width
            spacing: 12
            Repeater {
                model: body.pageState.statusLines
                SupportStatusLine {
                    required property var modelData
                    required property int index
                    objectName: "diagnosticsStatus" + index
                    Layout.fillWidth: true
                    label: modelData.label
                    good: modelData.good
                    text: modelData.text
                }
            }
        }
    }
    Card {
        Layout.fillWidth: true
        ColumnLayout {
            width: parent.width
            spacing: 10
            Label {
                Layout.fillWidth: true
                text: "Отчёт для поддержки"
                font.pixelSize: Theme.bodySize + 2
                font.bold: true
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: "В отчёте нет пароля, токенов и приватных ключей. Он закодирован, чтобы на экране не светились технические данные."
                font.pixelSize: Theme.smallSize + 1
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "diagnosticsResult"
                Layout.fillWidth: true
                visible: text.length > 0
                text: body.pageState.resultMessage
                font.pixelSize: Theme.bodySize
                wrapMode: Text.Wrap
            }
            PrimaryButton {
                objectName: "diagnosticsSend"
                Layout.fillWidth: true
                text: body.pageState.sendButtonText
                iconName: "support"
                enabled: !body.pageState.sending
                onClicked: body.pageState.sendReport()
            }
            SecondaryButton {
                objectName: "diagnosticsCopy"
                Layout.fillWidth: true
                visible: body.pageState.hasFallbackCode
                text: "Скопировать код отчёта"
                onClicked: body.pageState.copyFallbackReportCode()
            }
        }
    }
}
