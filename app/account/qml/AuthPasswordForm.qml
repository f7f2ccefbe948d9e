import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The e-mail and password form: sign in, or create the account. Shown with a 160 ms fade.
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
        fieldName: "passwordEmailField"
        text: form.auth.passwordEmail
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        inputEnabled: !form.auth.busy
        onEdited: value => form.auth.passwordEmail = value
    }
    AuthFormField {
        Layout.fillWidth: true
        caption: "Пароль"
        fieldName: "passwordField"
        text: form.auth.password
        echoMode: TextInput.Password
        passwordCharacter: "•"
        inputEnabled: !form.auth.busy
        onEdited: value => form.auth.password = value
        onAccepted: form.auth.enterInPassword()
    }
    PrimaryButton {
        objectName: "passwordSignInButton"
        Layout.fillWidth: true
        text: form.auth.passwordButtonText
        enabled: !form.auth.busy
        onClicked: form.auth.signInWithPassword()
    }
    SecondaryButton {
        objectName: "createAccountButton"
        Layout.fillWidth: true
        text: "Создать аккаунт"
        enabled: !form.auth.busy
        onClicked: form.auth.createAccount()
    }
}
