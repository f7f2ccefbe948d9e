import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The card of an offered update: what kind of update it is, where the installer comes from,
// the download's progress and status, the last error, and the button that starts it all.
Card {
    id: card

    required property UpdatesPageState pageState

    ColumnLayout {
        width: parent.width
        spacing: 10

        Label {
            objectName: "updatesActionLead"
            Layout.fillWidth: true
            text: card.pageState.actionLead
            font.bold: true
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "updatesLinkLine"
            Layout.fillWidth: true
            text: card.pageState.linkLine
            color: Theme.mutedText
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "updatesWrongFile"
            Layout.fillWidth: true
            visible: card.pageState.wrongFileKind
            text: "Сервер обновлений вернул файл не для этой платформы. Установка заблокирована."
            color: Theme.danger
            wrapMode: Text.Wrap
        }
        ProgressBar {
            objectName: "updatesProgress"
            Layout.fillWidth: true
            visible: card.pageState.hasProgress
            value: card.pageState.progress
        }
        Label {
            objectName: "updatesStatus"
            Layout.fillWidth: true
            visible: text.length > 0
            text: card.pageState.status
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "updatesInstallError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: card.pageState.installError
            color: Theme.danger
            wrapMode: Text.Wrap
        }
        PrimaryButton {
            objectName: "updatesInstallButton"
            Layout.fillWidth: true
            text: card.pageState.installButtonText
            enabled: card.pageState.installEnabled
            onClicked: card.pageState.downloadAndInstall()
        }
    }
}
