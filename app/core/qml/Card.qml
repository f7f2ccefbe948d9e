import QtQuick
import QtQuick.Controls.Material

// A panel with rounded corners (18 px), 14 px inner spacing, a thin border and a soft
// shadow. A tint replaces the surface colour in the light theme and is blended in at 16 %
// over the surface in the dark theme. A single child sizes the card.
Pane {
    id: card

    property color tint: "transparent"

    padding: Theme.cardPadding

    background: Item {
        Rectangle {
            // the soft shadow: two offset, fading layers under the panel
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            radius: Theme.cardRadius
            color: Theme.shadow
            opacity: 0.5
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: Theme.cardRadius
            color: Theme.shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.cardRadius
            color: card.tint.a > 0 ? Theme.tinted(card.tint) : Theme.surface
            border.width: 1
            border.color: Theme.border
        }
    }
}
