import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The plan tab, a status screen without controls: whether the trial is active and until
// when, what it includes, and the mode of this build.
Item {
    id: page

    required property RootShellState shell
    readonly property TariffState tariff: shell.tariff

    objectName: "tariffPage"

    Flickable {
        id: scroller
        objectName: "tariffScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 16

            PageTitle {
                objectName: "tariffHeader"
                Layout.fillWidth: true
                title: "Trial"
                subtitle: "Тестовый доступ Vantrel без рекламы и оплаты"
                iconName: "star"
            }

            Card {
                Layout.fillWidth: true
                tint: Theme.accentSoft

                ColumnLayout {
                    width: parent.width
                    spacing: 8

                    Label {
                        objectName: "tariffNowCaption"
                        text: "Сейчас"
                        font.pixelSize: Theme.smallSize
                        color: Theme.mutedText
                    }
                    Label {
                        objectName: "tariffStatus"
                        Layout.fillWidth: true
                        text: page.tariff.statusLine
                        font.pixelSize: Theme.titleSize
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "tariffExpiry"
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: page.tariff.expiryLine
                        color: Theme.mutedText
                        wrapMode: Text.Wrap
                    }
                    Flow {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        spacing: 8
                        Repeater {
                            model: [
                                { icon: "key", label: "VPN-доступ" },
                                { icon: "language", label: "Соцсети" },
                                { icon: "star", label: "Плитка Android" },
                                { icon: "check", label: "Без рекламы" }
                            ]
                            IncludedBadge {
                                required property var modelData
                                required property int index
                                objectName: "tariffBadge" + index
                                iconName: modelData.icon
                                label: modelData.label
                            }
                        }
                    }
                }
            }

            Card {
                Layout.fillWidth: true

                ColumnLayout {
                    width: parent.width
                    spacing: 6

                    SectionTitle {
                        objectName: "tariffModeTitle"
                        Layout.fillWidth: true
                        text: "Режим"
                    }
                    Label {
                        objectName: "tariffModeText"
                        Layout.fillWidth: true
                        text: "Эта сборка использует обычный Trial-контур: подключение работает без рекламного просмотра, без заказов и без платёжных экранов."
                        color: Theme.mutedText
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
