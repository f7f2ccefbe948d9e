import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// A caption over a text field; the sign-in forms and the phone binding dialog use it. The
// field's text follows `text`; what the user types comes out through `edited`, Enter
// through `accepted`.
ColumnLayout {
    id: field

    property alias caption: captionLabel.text
    property alias fieldName: textField.objectName
    property alias text: textField.text
    property alias placeholderText: textField.placeholderText
    property alias echoMode: textField.echoMode
    property alias passwordCharacter: textField.passwordCharacter
    property alias maximumLength: textField.maximumLength
    property alias validator: textField.validator
    property alias inputMethodHints: textField.inputMethodHints
    property alias inputEnabled: textField.enabled

    signal edited(string value)
    signal accepted

    spacing: 2

    Label {
        id: captionLabel
        font.pixelSize: Theme.smallSize + 1
        color: Theme.mutedText
    }
    TextField {
        id: textField
        Layout.fillWidth: true
        selectByMouse: true
        onTextEdited: field.edited(text)
        onAccepted: field.accepted()
    }
}
