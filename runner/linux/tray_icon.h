#pragma once
// The notification-area icon of corlix: tip "Vantrel", a left click or double click opens
// the window, the context menu holds "Open Vantrel", "Connect VPN", "Disconnect VPN" and
// "Exit" with separators between the groups. Connect and disconnect go straight to
// VantrelService with the local token; nothing is shown whatever the outcome. Once the app
// tells the VPN state, the tip and the icon variant follow it, and its notices show as the
// icon's notification messages.

#include "runner/common/tray_state.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace vantrel::runner {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(const QIcon &icon);

    // Puts the icon up; without a notification area there is simply none.
    void show();
    void remove();
    void showVpnState(const TrayState &state);
    // The text as the icon's message, titled "Vantrel".
    void showNotice(const QString &text);
    // What the icon shows now.
    QString tip() const { return _icon.toolTip(); }
    QIcon icon() const { return _icon.icon(); }

signals:
    void openRequested();
    void exitRequested();
    // A notice went up (whether the desktop shows messages is its own affair).
    void noticeShown(const QString &text);

private:
    void buildMenu();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QMenu _menu;
    QSystemTrayIcon _icon;
};

// The program's icon, drawn rather than shipped: a rounded square in the accent colour with
// a white "V".
QIcon runnerIcon();
// The tray's variants: the program's icon while the VPN is on, the same in grey otherwise.
QIcon trayIcon(TrayIconVariant variant);

}  // namespace vantrel::runner
