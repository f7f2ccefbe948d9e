import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The plan tab: whether the trial is active and until when, what every plan includes, the
// mode of this build, and the tariff selection with the service's price for it.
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
                        IncludedBadge {
                            iconName: "key"
                            label: "VPN-доступ"
                        }
                        IncludedBadge {
                            iconName: "language"
                            label: "Соцсети"
                        }
                        IncludedBadge {
                            iconName: "star"
                            label: "Плитка Android"
                        }
                        IncludedBadge {
                            iconName: "check"
                            label: "Без рекламы"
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
                        Layout.fillWidth: true
                        text: "Режим"
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Эта сборка использует обычный Trial-контур: подключение работает без рекламного просмотра, без заказов и без платёжных экранов."
                        color: Theme.mutedText
                        wrapMode: Text.Wrap
                    }
                }
            }

            TariffSelectionCard {
                Layout.fillWidth: true
                tariff: page.tariff
            }
        }
    }
}
