import QtQuick
import Vantrel

// The application root: the theme mode and, below it, the bootstrap that picks the screen.
// It fills the view the runner made for it.
AppFrame {
    id: root

    property CorlixAppState app: CorlixAppState {}

    objectName: "corlixApp"
    dark: app.dark

    AppBootstrap {
        anchors.fill: parent
        bootstrap: root.app.bootstrap
    }

    Component.onCompleted: app.start()
}
