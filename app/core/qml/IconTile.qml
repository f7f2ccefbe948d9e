import QtQuick

// A rounded tile in the accent colour with a white icon: the mark of page titles, sheet
// headers and settings rows.
Rectangle {
    property alias iconName: glyph.name
    property int size: Theme.tileSize

    implicitWidth: size
    implicitHeight: size
    radius: Math.round(size * 0.3)
    color: Theme.accent

    AppIcon {
        id: glyph
        anchors.centerIn: parent
        width: Math.round(parent.width * 0.55)
        height: width
        color: Theme.textOnAccent
    }
}
