import QtQuick
import Vantrel

// Stand-in for the sign-in screen until its own arrives; it completes sign-in through
// bootstrap._onAuthSuccess.
Item {
    required property AppBootstrapState bootstrap

    objectName: "authPage"
}
