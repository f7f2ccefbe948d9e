import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// What the updates page shows below its bar once the manifest request has ended.
ColumnLayout {
    id: body

    required property UpdatesPageState pageState

    spacing: 14

    PageTitle {
        objectName: "updatesHeader"
        Layout.fillWidth: true
        title: body.pageState.headerTitle
        subtitle: body.pageState.headerSubtitle
        iconName: body.pageState.headerIcon
    }
    Card {
        Layout.fillWidth: true
        visible: body.pageState.loadError.length > 0
        Label {
            objectName: "updatesLoadError"
            width: parent.width
            text: body.pageState.loadError
            color: Theme.danger
            wrapMode: Text.Wrap
        }
    }
    Card {
        Layout.fillWidth: true
        visible: body.pageState.hasManifest && body.pageState.loadError.length === 0
        ColumnLayout {
            width: parent.width
            spacing: 12
            SupportStatusLine {
                objectName: "updatesCurrentVersion"
                Layout.fillWidth: true
                label: "Текущая версия"
                text: body.pageState.appVersion
                good: true
            }
            SupportStatusLine {
                objectName: "updatesPlatform"
                Layout.fillWidth: true
                label: "Платформа"
                text: "Windows"
                good: true
            }
            SupportStatusLine {
                objectName: "updatesServerVersion"
                Layout.fillWidth: true
                label: "Версия на сервере"
                text: body.pageState.serverVersion
                good: body.pageState.serverVersionGood
            }
            SupportStatusLine {
                objectName: "updatesDigest"
                Layout.fillWidth: true
                visible: body.pageState.digestReceived
                label: "Проверка файла"
                text: "SHA256 получен"
                good: true
            }
        }
    }
    Card {
        objectName: "updatesChangelog"
        Layout.fillWidth: true
        visible: body.pageState.loadError.length === 0 && body.pageState.changelog.length > 0
        ColumnLayout {
            width: parent.width
            spacing: 8
            SectionTitle {
                text: "Что изменилось"
            }
            Repeater {
                model: body.pageState.changelog
                BulletLine {
                    Layout.fillWidth: true
                    text: modelData
                }
            }
        }
    }
    UpdateActionCard {
        Layout.fillWidth: true
        visible: body.pageState.loadError.length === 0 && body.pageState.updateOffered
        pageState: body.pageState
    }
}
