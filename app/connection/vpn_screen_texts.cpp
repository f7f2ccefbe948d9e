/*
 * Maps one snapshot of the connection's inputs to the screen's texts through small pure helpers,
 * one per piece of text, keeping no state between calls.
 */
#include "app/connection/vpn_screen_texts.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

struct ButtonFace {
    QString label;
    QString icon;
};

ButtonFace buttonFace(const VpnScreenInputs &in) {
    // While mending, the button always offers to stop: when busy it shows the spinner with the
    // disconnecting label, otherwise pause.
    if (in.reconnecting) return in.busy ? ButtonFace{u"Отключаем VPN..."_s, u"spinner"_s} : ButtonFace{u"Отключить VPN"_s, u"pause"_s};
    if (in.busy) return {in.connected ? u"Отключаем VPN..."_s : u"Подключаем VPN..."_s, u"spinner"_s};
    return in.connected ? ButtonFace{u"Отключить VPN"_s, u"pause"_s} : ButtonFace{u"Подключить VPN"_s, u"play"_s};
}

QString headline(const VpnScreenInputs &in) {
    // While mending, the busy label is used as is, even when it is empty.
    if (in.reconnecting) return in.busyLabel;
    if (!in.busy) return in.connected ? u"Включено"_s : u"Отключено"_s;
    // An empty busy label falls back to a generic text chosen by direction; for example, connected
    // and busy gives the disconnecting text.
    if (!in.busyLabel.isEmpty()) return in.busyLabel;
    return in.connected ? u"Отключаем..."_s : u"Подключаем..."_s;
}

QString hint(const VpnScreenInputs &in) {
    if (in.busy && in.statusDetail.isEmpty()) {
        return u"Подожди пару секунд. Мы уже запускаем VPN и специально блокируем повторные нажатия."_s;
    }
    return in.statusDetail;
}

QString socialOnlyLine(const VpnScreenInputs &in) {
    if (!in.socialOnlyEnabled) return u"Выбери приложения, которые должны идти через VPN"_s;
    return u"Через VPN: "_s + (in.socialOnlyAppTitles.isEmpty() ? u"Не выбрано"_s : in.socialOnlyAppTitles);
}

}  // namespace

VpnScreenTexts vpnScreenTexts(const VpnScreenInputs &in) {
    const ButtonFace face = buttonFace(in);
    VpnScreenTexts texts;
    texts.buttonLabel = face.label;
    texts.buttonIcon = face.icon;
    // Depends only on the backend being installed and on locked, not on busy; locked already
    // covers busy.
    texts.buttonEnabled = in.wireGuardInstalled && !in.locked;
    texts.headline = headline(in);
    texts.hint = hint(in);
    texts.serverTitle = in.server.autoMode ? u"Самая быстрая локация"_s : vantrelPublicServerTitle(in.server);
    texts.serverSubtitle = vantrelPublicServerSubtitle(in.server);
    texts.socialOnlyLine = socialOnlyLine(in);
    // Left empty otherwise, so the line disappears while busy or when traffic is not blocked
    // outside the tunnel.
    if (in.connected && !in.busy && in.leakProtected)
        texts.protectionLine = u"Защита от утечек включена: весь трафик идёт только через VPN."_s;
    return texts;
}

}  // namespace vantrel
