import QtQuick
import QtQuick.Layouts
import Vantrel

// Stand-in for the settings tab until its own arrives: its page title only.
Item {
    required property RootShellState shell

    objectName: "settingsPage"

    PageTitle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        title: "Настройки"
        subtitle: "Аккаунт и параметры приложения"
        iconName: "settings"
    }
}
