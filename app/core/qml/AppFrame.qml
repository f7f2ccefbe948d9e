import QtQuick
import QtQuick.Controls.Material

// The frame every screen sits in: the light or dark Material theme from the accent colour,
// the background colour and the type ("Segoe UI", button texts exactly as written).
Pane {
    id: frame

    property bool dark

    padding: 0
    Material.theme: dark ? Material.Dark : Material.Light
    Material.accent: Theme.accent
    Material.primary: Theme.accent
    Material.foreground: Theme.text
    Material.background: Theme.background
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    font.capitalization: Font.MixedCase

    background: Rectangle {
        color: Theme.background
    }

    Binding {
        target: Theme
        property: "dark"
        value: frame.dark
    }
}
