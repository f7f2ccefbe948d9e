import QtQuick

// The action row whose line shows the current value of a setting.
SettingsActionRow {
    id: row

    property alias value: row.line
}
