/*
 * Exposes leak protection and custom DNS servers to QML while the values themselves live in
 * SplitTunnelState's TunnelProtection. Each change builds the next TunnelProtection and hands it
 * to _routing._changeWhileBusy with busy and result texts; that call answers none when the VPN is
 * busy. The DNS editor works like a sheet: _openDnsEditor fills its fields, opens it and waits for
 * dnsEditorAnswered, which confirmDnsEditor emits with a list and cancelDnsEditor with none.
 */
#include "app/servers/leak_protection_state.h"

#include <QCoroSignal>
#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// A tap has no use for the outcome: the toasts told it.
QCoro::Task<> withoutOutcome(QCoro::Task<bool> outcome) {
    // Awaited so a failure still propagates; the bool is dropped.
    co_await std::move(outcome);
}

}  // namespace

LeakProtectionState::LeakProtectionState(ShellContext &context, SplitTunnelState &routing, QObject *parent)
    : QObject(parent), _context(context), _routing(routing) {
    // Forwarded so QML bindings on this object update whenever the routing side changes its
    // protection.
    connect(&_routing, &SplitTunnelState::protectionChanged, this, &LeakProtectionState::protectionChanged);
}

QString LeakProtectionState::dnsServersText() const {
    const QStringList &servers = _routing.tunnelProtection().customDnsServers;
    // An empty list means the DNS comes from the VPN server.
    return servers.isEmpty() ? u"От сервера VPN"_s : servers.join(u", "_s);
}

QCoro::Task<bool> LeakProtectionState::_switchLeakProtection(bool on) {
    const BusyTexts busy{u"Обновляем защиту..."_s, u"Пересобираем конфиг и применяем защиту от утечек."_s};
    // A copy of the current protection with only this flag changed, so the other settings stay as
    // they are.
    TunnelProtection next = _routing.tunnelProtection();
    next.leakProtection = on;
    const std::function<void()> change = [this, next] { _routing.setTunnelProtection(next); };
    const QString told = on ? u"Защита от утечек включена."_s : u"Защита от утечек выключена."_s;
    const ManagedConfigTexts texts{told, told};
    const std::optional<bool> restarted = co_await _routing._changeWhileBusy(busy, change, texts);
    // A busy VPN, answered with none, counts as not restarted.
    co_return restarted.value_or(false);
}

QCoro::Task<> LeakProtectionState::_openDnsEditor() {
    // Refused while the VPN is busy or cooling down, or while the editor is already open.
    if (_routing.vpnActivity().vpnBusyOrCoolingDown() || _dnsEditorOpen) co_return;
    QPointer<LeakProtectionState> self(this);
    const QStringList current = _routing.tunnelProtection().customDnsServers;
    // Custom mode starts on only when servers are set; two servers a and b appear as "a, b".
    setDnsEditorCustom(!current.isEmpty());
    setDnsEditorText(current.join(u", "_s));
    _setDnsEditorError({});
    _setDnsEditorOpen(true);
    const std::optional<QStringList> saved = co_await qCoro(this, &LeakProtectionState::dnsEditorAnswered);
    // A cancel answers none; the answer is also dropped when the object or the shell is gone.
    if (!self || !_context.alive() || !saved) co_return;
    co_await _applyDnsServers(*saved);
}

QCoro::Task<bool> LeakProtectionState::_applyDnsServers(QStringList servers) {
    const BusyTexts busy{u"Обновляем DNS..."_s, u"Пересобираем конфиг с выбранными DNS-серверами."_s};
    TunnelProtection next = _routing.tunnelProtection();
    // An empty list switches back to the VPN server's DNS.
    next.customDnsServers = servers;
    const std::function<void()> change = [this, next] { _routing.setTunnelProtection(next); };
    const QString told = servers.isEmpty() ? u"DNS снова берём от сервера VPN."_s : u"Свои DNS-серверы сохранены."_s;
    const ManagedConfigTexts texts{told, told};
    QPointer<LeakProtectionState> self(this);
    const std::optional<bool> restarted = co_await _routing._changeWhileBusy(busy, change, texts);
    // The sheet gave a list to keep: it is not dropped without a word.
    if (self && !restarted) _context.toast(u"DNS-серверы не сохранены: VPN сейчас занят. Попробуй ещё раз через пару секунд."_s);
    co_return restarted.value_or(false);
}

std::optional<QString> LeakProtectionState::dnsListProblem(const QString &typed) {
    const DnsServerListReading reading = vantrelReadDnsServerList(typed);
    // A bad entry is reported before an empty list, so "a, x" names x rather than saying nothing
    // was typed.
    if (!reading.badEntry.isEmpty()) return u"«%1» — не IP-адрес. Впиши адреса IPv4 или IPv6 через запятую."_s.arg(reading.badEntry);
    if (reading.servers.isEmpty()) return u"Впиши хотя бы один адрес DNS-сервера."_s;
    return std::nullopt;
}

void LeakProtectionState::switchLeakProtection(bool on) {
    startUserOperation(_context, this, {u"_switchLeakProtection"_s, {}, {}},
                       [this, on](OwnerGuard) { return withoutOutcome(_switchLeakProtection(on)); });
}

void LeakProtectionState::openDnsEditor() {
    startUserOperation(_context, this, {u"_openDnsEditor"_s, {}, {}}, [this](OwnerGuard) { return _openDnsEditor(); });
}

void LeakProtectionState::confirmDnsEditor() {
    if (!_dnsEditorOpen) return;
    // Only custom mode is validated; otherwise confirming always answers an empty list, which
    // means the server's DNS.
    const std::optional<QString> problem = _dnsEditorCustom ? dnsListProblem(_dnsEditorText) : std::nullopt;
    if (problem) {
        _setDnsEditorError(*problem);
        // The editor stays open showing the problem until the text is corrected or the editor is
        // cancelled.
        return;
    }
    // The text is read again to get the parsed list, the same reading that passed validation.
    _closeDnsEditor(_dnsEditorCustom ? vantrelReadDnsServerList(_dnsEditorText).servers : QStringList());
}

void LeakProtectionState::cancelDnsEditor() {
    _closeDnsEditor(std::nullopt);
}

void LeakProtectionState::_closeDnsEditor(std::optional<QStringList> servers) {
    // Only an open editor answers, so a second confirm or cancel emits nothing.
    if (!_dnsEditorOpen) return;
    _setDnsEditorOpen(false);
    _setDnsEditorError({});
    emit dnsEditorAnswered(std::move(servers));
}

}  // namespace vantrel
