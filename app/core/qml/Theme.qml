pragma Singleton
import QtQuick

// Colours and type shared by every screen.
QtObject {
    readonly property color accent: "#12A36F"
    readonly property color lightBackground: "#F4F7F5"
    readonly property color darkBackground: "#071A14"
    readonly property string fontFamily: "Segoe UI"
}
