import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The signed-in main screen: the page of the current tab inside the desktop frame, the
// bottom navigation, the toast bar and the choice sheet. Tab pages are loaded by their type
// names, so each page's own files replace them without a change here.
Item {
    id: page

    required property RootShellState shell

    objectName: "rootShell"

    // The first frame on screen starts the shell's first-frame work (the update check).
    FrameWatch {
        onShown: page.shell.frameShown()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        DesktopShellBody {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                anchors.fill: parent
                sourceComponent: [vpnTab, tariffTab, settingsTab][page.shell.tabIndex]
            }
        }
        NavigationBar {
            id: navigation
            Layout.fillWidth: true
            currentIndex: page.shell.tabIndex
            onSelected: index => page.shell.setTabIndex(index)
        }
    }
    ToastBar {
        toasts: page.shell.toasts
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: navigation.height + 12
        width: Math.min(parent.width - 32, 560)
    }
    ChoiceSheetView {
        anchors.fill: parent
        sheet: page.shell.choiceSheet
    }
    // The shell's own sheets, opened from whichever screen asks for them.
    ServerPickerSheet {
        anchors.fill: parent
        catalogue: page.shell.catalogue
    }
    SocialAppsPickerSheet {
        anchors.fill: parent
        splitTunnel: page.shell.splitTunnel
    }
    DnsServersSheet {
        anchors.fill: parent
        protection: page.shell.leakProtection
    }
    PhoneBindingDialogView {
        anchors.fill: parent
        contacts: page.shell.contacts
    }
    Loader {
        objectName: "updatesPageHost"
        anchors.fill: parent
        active: page.shell.updates.shown
        sourceComponent: UpdatesPage {
            pageState: page.shell.updates.page
            onCloseRequested: page.shell.updates.close()
        }
    }
    Loader {
        objectName: "diagnosticsPageHost"
        anchors.fill: parent
        active: page.shell.settings.diagnostics.shown
        sourceComponent: DiagnosticsPage {
            pageState: page.shell.settings.diagnostics.page
            onCloseRequested: page.shell.settings.diagnostics.close()
        }
    }
    AboutDialog {
        anchors.fill: parent
        settings: page.shell.settings
    }
    UpdatePrompt {
        anchors.fill: parent
        gate: page.shell.updateGate
    }

    Component {
        id: vpnTab
        VpnPage {
            shell: page.shell
        }
    }
    Component {
        id: tariffTab
        TariffPage {
            shell: page.shell
        }
    }
    Component {
        id: settingsTab
        SettingsPage {
            shell: page.shell
        }
    }
}
