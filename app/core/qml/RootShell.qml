import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Vantrel

// The signed-in main screen: the page of the current tab inside the desktop frame, the
// bottom navigation, and over them the shell's sheets, dialogs, full pages and toasts. Tab
// pages are loaded by their type names, so each page's own files replace them without a
// change here.
Item {
    id: page

    required property RootShellState shell

    objectName: "rootShell"

    // What lies over the tabs, bottom to top, declared once here: the sheets and dialogs a
    // tab opens, the full pages, the update prompt (which may rise over anything), and the
    // toast bar above everything, so a message is seen whatever is open.
    QtObject {
        id: layer
        readonly property real tabOverlays: 1
        readonly property real pages: 2
        readonly property real prompts: 3
        readonly property real toasts: 4
    }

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
    // The sheets and dialogs a tab opens; the sheets are the shell's own, opened from
    // whichever screen asks for them.
    Item {
        id: tabOverlays

        // The band at the window's lower edge an open sheet takes.
        readonly property real sheetHeight: {
            let band = 0;
            for (let i = 0; i < children.length; ++i)
                band = Math.max(band, children[i].coveredHeight || 0);
            return band;
        }

        z: layer.tabOverlays
        anchors.fill: parent

        ChoiceSheetView {
            anchors.fill: parent
            sheet: page.shell.choiceSheet
        }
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
        AboutDialog {
            anchors.fill: parent
            settings: page.shell.settings
        }
    }
    Loader {
        objectName: "updatesPageHost"
        z: layer.pages
        anchors.fill: parent
        active: page.shell.updates.shown
        sourceComponent: UpdatesPage {
            pageState: page.shell.updates.page
            onCloseRequested: page.shell.updates.close()
        }
    }
    Loader {
        objectName: "diagnosticsPageHost"
        z: layer.pages
        anchors.fill: parent
        active: page.shell.settings.diagnostics.shown
        sourceComponent: DiagnosticsPage {
            pageState: page.shell.settings.diagnostics.page
            onCloseRequested: page.shell.settings.diagnostics.close()
        }
    }
    UpdatePrompt {
        z: layer.prompts
        anchors.fill: parent
        gate: page.shell.updateGate
    }
    ToastBar {
        // Above the navigation, or above a sheet risen from the lower edge so the sheet's own
        // content stays readable; never out of the window.
        readonly property real lowerBand: Math.max(navigation.height, tabOverlays.sheetHeight)

        z: layer.toasts
        toasts: page.shell.toasts
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Math.min(lowerBand + 12, parent.height - height - 12)
        width: Math.min(parent.width - 32, 560)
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
