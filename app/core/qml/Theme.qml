pragma Singleton
import QtQuick

// Colours, type and sizes shared by every screen. `dark` follows the root's theme mode; the
// colours that depend on it move over 200 ms when it changes.
QtObject {
    property bool dark: false

    readonly property int animationMs: 200
    readonly property color accent: "#12A36F"
    readonly property color accentSoft: "#E2F4EB"
    readonly property color warning: "#FACC15"
    readonly property color textOnAccent: "#FFFFFF"
    readonly property color lightBackground: "#F4F7F5"
    readonly property color darkBackground: "#071A14"
    readonly property string fontFamily: "Segoe UI"

    property color background: dark ? darkBackground : lightBackground
    property color surface: dark ? "#0D261E" : "#FFFFFF"
    property color border: dark ? "#1E3D32" : "#DCE5E0"
    property color text: dark ? "#E8F3ED" : "#10221B"
    property color mutedText: dark ? "#93A89F" : "#5D6E66"
    property color gradientTop: dark ? "#0B2B21" : "#E6F4EC"
    property color shadow: dark ? "#66000000" : "#1A0B3D2C"
    property color scrim: dark ? "#99000000" : "#66000000"
    // error texts
    property color danger: dark ? "#F87171" : "#C62828"
    Behavior on background { ColorAnimation { duration: animationMs } }
    Behavior on surface { ColorAnimation { duration: animationMs } }
    Behavior on border { ColorAnimation { duration: animationMs } }
    Behavior on text { ColorAnimation { duration: animationMs } }
    Behavior on mutedText { ColorAnimation { duration: animationMs } }
    Behavior on gradientTop { ColorAnimation { duration: animationMs } }

    readonly property int titleSize: 22
    readonly property int bodySize: 14
    readonly property int smallSize: 12
    readonly property int cardRadius: 18
    readonly property int cardPadding: 14
    readonly property int tileSize: 44

    // A tint over the surface: as given in the light theme, blended in at 16 % in the dark one.
    function tinted(tint) {
        return dark ? Qt.tint(surface, Qt.rgba(tint.r, tint.g, tint.b, 0.16)) : tint
    }
}
