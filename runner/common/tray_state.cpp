/*
 * Maps an engine VPN phase and an optional server title to the tray tip, always prefixed with
 * "Vantrel — ", and to one of the two icon variants. The tip starts as the off text and is
 * replaced only when the phase is found in the phase table.
 */
#include "runner/common/tray_state.h"

#include "app/engine/vantrel_engine.h"

namespace vantrel::runner {
namespace {

struct PhaseText {
    int phase;
    const char *withServer;  // followed by ": " and the server's title
    const char *alone;
};

constexpr PhaseText kPhaseTexts[] = {
    {VANTREL_VPN_ON, "VPN включён", "VPN включён"},
    {VANTREL_VPN_CONNECTING, "подключаем VPN", "подключаем VPN…"},
    {VANTREL_VPN_RECONNECTING, "переподключаем VPN", "переподключаем VPN…"},
    {VANTREL_VPN_DISCONNECTING, "отключаем VPN", "отключаем VPN…"},
};

constexpr char kOffText[] = "VPN выключен";
constexpr char kPrefix[] = "Vantrel — ";

}  // namespace

TrayState trayStateFor(int phase, const char *serverTitle) {
    const std::string title = serverTitle ? serverTitle : "";
    // Only VANTREL_VPN_ON picks the on icon. Connecting, reconnecting and disconnecting all show
    // the off icon.
    TrayState state{std::string(kPrefix) + kOffText, phase == VANTREL_VPN_ON ? TrayIconVariant::VpnOn : TrayIconVariant::VpnOff};
    for (const PhaseText &text : kPhaseTexts) {
        if (text.phase != phase) continue;
        // With a title, a connecting tip reads "подключаем VPN: <title>". With a null or empty
        // title it uses the alone text, which for the in-between phases ends in an ellipsis.
        state.tip = std::string(kPrefix) + (title.empty() ? text.alone : text.withServer + (": " + title));
    }
    return state;
}

}  // namespace vantrel::runner
