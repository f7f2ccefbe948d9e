import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The phone binding dialog over a scrim: the number, the SMS code in the code step, the last
// phone message and the two buttons. The main button waits while a phone request runs.
Item {
    id: view

    required property ContactsState contacts
    readonly property PhoneBindingDialog dialog: contacts.phoneDialog

    visible: dialog.open
    focus: dialog.open
    Keys.onEscapePressed: dialog.close()

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        MouseArea {
            anchors.fill: parent
        }
    }
    Card {
        objectName: "phoneBindingDialog"
        anchors.centerIn: parent
        width: Math.min(440, view.width - 32)

        ColumnLayout {
            width: parent.width
            spacing: 12

            RowLayout {
                spacing: 12
                IconTile {
                    iconName: "phone"
                }
                Label {
                    Layout.fillWidth: true
                    text: "Привязать телефон"
                    font.pixelSize: Theme.titleSize - 4
                    font.bold: true
                    wrapMode: Text.Wrap
                }
            }
            AuthFormField {
                Layout.fillWidth: true
                caption: "Телефон"
                fieldName: "phoneField"
                placeholderText: "+7 900 000-00-00"
                text: view.dialog.phone
                inputMethodHints: Qt.ImhDialableCharactersOnly
                onEdited: value => view.dialog.phone = value
            }
            AuthFormField {
                Layout.fillWidth: true
                visible: view.dialog.codeStep
                caption: "Код из SMS"
                fieldName: "smsCodeField"
                placeholderText: "0000"
                text: view.dialog.code
                maximumLength: 4
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
                inputMethodHints: Qt.ImhDigitsOnly
                onEdited: value => view.dialog.code = value
            }
            Label {
                objectName: "phoneInfoText"
                Layout.fillWidth: true
                text: view.contacts.phoneStatusText.length > 0 ? view.contacts.phoneStatusText
                    : "SMS-вход подготовлен. После подключения провайдера код будет приходить автоматически."
                font.pixelSize: Theme.smallSize + 1
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                SecondaryButton {
                    objectName: "phoneCloseButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "Закрыть"
                    onClicked: view.dialog.close()
                }
                PrimaryButton {
                    objectName: "phoneMainButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: view.dialog.mainButtonText
                    enabled: !view.contacts.phoneBusy
                    onClicked: view.dialog.submit()
                }
            }
        }
    }
}
