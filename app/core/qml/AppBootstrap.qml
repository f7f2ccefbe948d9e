import QtQuick
import Vantrel

// The screen the bootstrap's state names: loading, sign-in, session gate or shell. Each is
// loaded by its type name, so a screen's own files replace it without a change here.
Item {
    id: page

    required property AppBootstrapState bootstrap

    Loader {
        anchors.fill: parent
        sourceComponent: ({
            "loading": loadingScreen,
            "auth": authScreen,
            "gate": gateScreen,
            "shell": shellScreen
        })[page.bootstrap.screen]
    }

    Component {
        id: loadingScreen
        CenteredLoading {
            objectName: "loadingScreen"
            statusText: page.bootstrap.statusText
        }
    }
    Component {
        id: authScreen
        AuthPage {
            auth: page.bootstrap.auth
        }
    }
    Component {
        id: gateScreen
        SessionGatePage {
            gate: page.bootstrap.gate
        }
    }
    Component {
        id: shellScreen
        RootShell {
            shell: page.bootstrap.shell
        }
    }

    Component.onCompleted: bootstrap.load()
}
