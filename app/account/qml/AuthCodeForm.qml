import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The e-mail code form: the address, and in the code step the code (at most 4 digits) and a
// second button for a new code. Shown with a 160 ms fade.
ColumnLayout {
    id: form

    required property AuthPageState auth
    property bool shown: true

    spacing: 10
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity {
        NumberAnimation { duration: 160 }
    }

    AuthFormField {
        Layout.fillWidth: true
        caption: "Email"
        fieldName: "codeEmailField"
        text: form.auth.codeEmail
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        inputEnabled: !form.auth.busy
        onEdited: value => form.auth.codeEmail = value
        onAccepted: form.auth.enterInCodeEmail()
    }
    AuthFormField {
        Layout.fillWidth: true
        visible: form.auth.challengeStarted
        caption: "Код из письма"
        fieldName: "codeField"
        placeholderText: "0000"
        text: form.auth.code
        maximumLength: 4
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
        inputMethodHints: Qt.ImhDigitsOnly
        inputEnabled: !form.auth.busy
        onEdited: value => form.auth.code = value
        onAccepted: form.auth.enterInCode()
    }
    PrimaryButton {
        objectName: "codeMainButton"
        Layout.fillWidth: true
        text: form.auth.codeButtonText
        enabled: !form.auth.busy
        onClicked: form.auth.submitCodeForm()
    }
    SecondaryButton {
        objectName: "newCodeButton"
        Layout.fillWidth: true
        visible: form.auth.challengeStarted
        text: "Получить новый код"
        enabled: !form.auth.busy
        onClicked: form.auth.requestNewCode()
    }
}
