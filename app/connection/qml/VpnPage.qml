import QtQuick
import Vantrel

// Stand-in for the VPN tab until its own arrives.
Item {
    required property RootShellState shell

    objectName: "vpnPage"
}
