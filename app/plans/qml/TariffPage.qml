import QtQuick
import QtQuick.Layouts
import Vantrel

// Stand-in for the plan tab until its own arrives: its page header only.
Item {
    required property RootShellState shell

    objectName: "tariffPage"

    PageTitle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        title: "Trial"
        subtitle: "Тестовый доступ Vantrel без рекламы и оплаты"
        iconName: "star"
    }
}
