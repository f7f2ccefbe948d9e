/*
 * Derives the support screen's four status lines, each a label, a good flag and a Russian text,
 * from whether the configuration exists and from the optional runtime status. Connection text goes
 * through three steps: a real connection, then signs of life, then nothing. Every other line is a
 * plain two-way choice.
 */
#include "app/diagnostics/diagnostics_status.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Signs of life short of a real tunnel: a recent handshake or any traffic.
QString connectionText(const std::optional<WireGuardRuntimeStatus> &status, WireGuardRuntimeStatus::Clock::time_point now) {
    if (status && status->isReallyConnected(now)) return u"активно"_s;
    // Example: with no recent handshake but 120 received bytes, the text is "проверяется", while
    // the line's good flag stays false because it comes from the real-connection test alone.
    const bool signs = status && (status->hasRecentHandshake(now) || status->rxBytes > 0 || status->txBytes > 0);
    return signs ? u"проверяется"_s : u"не активно"_s;
}

}  // namespace

QList<DiagnosticsStatusLine> vantrelDiagnosticsStatusLines(bool configExists, const std::optional<WireGuardRuntimeStatus> &status,
                                                           WireGuardRuntimeStatus::Clock::time_point now) {
    // A missing status reads as "unknown", which is neither running nor stopped, so the component
    // line asks for a reinstall.
    const QString service = status ? status->serviceState : u"unknown"_s;
    const bool componentReady = service == u"running"_s || service == u"stopped"_s;
    const bool connected = status && status->isReallyConnected(now);
    // Without a status, no competing tunnel is known, so this line stays good.
    const bool noOtherVpn = !status || status->competingTunnelsLabel() == u"none"_s;
    return {
        {u"Системный компонент"_s, componentReady, componentReady ? u"готов"_s : u"нужно переустановить"_s},
        {u"VPN-конфигурация"_s, configExists, configExists ? u"получена"_s : u"ещё не получена"_s},
        {u"Подключение"_s, connected, connectionText(status, now)},
        {u"Другие VPN"_s, noOtherVpn, noOtherVpn ? u"не мешают"_s : u"обнаружен другой VPN"_s},
    };
}

}  // namespace vantrel
