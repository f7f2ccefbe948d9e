/*
 * Builds the tray icon's context menu from a fixed table of entries, each a text and a callback
 * that takes the TrayIcon, and draws the icon pixmaps at run time instead of loading files. The
 * constructor fills the menu before attaching it to the QSystemTrayIcon and routes activation to
 * onActivated. Menu actions either emit the class's own signals, leaving the window and exit to
 * whoever is connected, or start a TrayRequest without waiting for it. showVpnState swaps the tip
 * and picks one of two colours of the same drawn shape.
 */
#include "runner/linux/tray_icon.h"

#include "platform/host/drive_map.h"
#include "platform/host/local_token.h"
#include "runner/linux/tray_request.h"
#include "service/protocol/local_protocol.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace vantrel::runner {

using namespace Qt::StringLiterals;
namespace {

// The local request for an action name. The token is read on every request, as the app
// does: the installer may provision it at any time.
void sendLocalRequest(const QString &actionName) {
    // A missing or unusable token gives an empty optional; the request still goes out, only
    // without the token header.
    const auto token = host::readLocalToken(host::nativePathOf(service::kServiceTokenPath));
    // The returned pointer is dropped because the request deletes itself once finished; an action
    // name without a path returns null and starts nothing.
    TrayRequest::start(actionName, token);
}

// A null text marks a separator; its empty action is never connected.
struct MenuEntry {
    const char *text;  // English, like every text of the tray; none for a separator
    std::function<void(TrayIcon &)> action;
};

const std::vector<MenuEntry> &menuEntries() {
    // Built once on first use and shared by every TrayIcon; the lambdas receive the tray as an
    // argument, so the table holds no instance state.
    static const std::vector<MenuEntry> entries{
        {"Open Vantrel", [](TrayIcon &tray) { emit tray.openRequested(); }},
        {nullptr, {}},
        {"Connect VPN", [](TrayIcon &) { sendLocalRequest(u"VantrelConnect"_s); }},
        {"Disconnect VPN", [](TrayIcon &) { sendLocalRequest(u"VantrelDisconnect"_s); }},
        {nullptr, {}},
        {"Exit", [](TrayIcon &tray) { emit tray.exitRequested(); }},
    };
    return entries;
}

}  // namespace

TrayIcon::TrayIcon(const QIcon &icon) : _icon(icon) {
    _icon.setToolTip(u"Vantrel"_s);
    buildMenu();
    _icon.setContextMenu(&_menu);
    connect(&_icon, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
}

void TrayIcon::show() {
    _icon.show();
}

void TrayIcon::remove() {
    _icon.hide();
}

void TrayIcon::showVpnState(const TrayState &state) {
    _icon.setToolTip(QString::fromStdString(state.tip));
    _icon.setIcon(trayIcon(state.icon));
}

void TrayIcon::showNotice(const QString &text) {
    _icon.showMessage(u"Vantrel"_s, text, QSystemTrayIcon::Information);
    emit noticeShown(text);
}

void TrayIcon::buildMenu() {
    for (const MenuEntry &entry : menuEntries()) {
        if (!entry.text) {
            _menu.addSeparator();
            continue;
        }
        QAction *action = _menu.addAction(QString::fromLatin1(entry.text));
        // The std::function is copied into the slot, and `this` as context ends the connection
        // together with the tray.
        connect(action, &QAction::triggered, this, [this, run = entry.action] { run(*this); });
    }
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click or a double click opens the window; every other activation reason is
    // ignored here.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit openRequested();
}

namespace {

QIcon drawnIcon(const QColor &background) {
    // 64 by 64 pixels: a 2 px transparent margin around the 60 px rounded square, and the V runs
    // from (18,20) down to (32,46) and back up to (46,20).
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    painter.fillPath(square, background);
    painter.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(18, 20), QPointF(32, 46), QPointF(46, 20)}));
    return QIcon(pixmap);
}

const QColor kAccent(0x12, 0xA3, 0x6F);
const QColor kVpnOffGrey(0x7A, 0x84, 0x80);

}  // namespace

QIcon runnerIcon() {
    return drawnIcon(kAccent);
}

QIcon trayIcon(TrayIconVariant variant) {
    // Every variant other than VpnOn gets the grey.
    return drawnIcon(variant == TrayIconVariant::VpnOn ? kAccent : kVpnOffGrey);
}

}  // namespace vantrel::runner
