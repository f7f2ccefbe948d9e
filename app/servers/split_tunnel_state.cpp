/*
 * A QObject that holds the split-tunnel choices: the social-only flag, the chosen applications and
 * the tunnel protection. applyPrefs loads these from Prefs and storePrefs saves them back. Each
 * user action starts as an operation through startUserOperation. _changeWhileBusy marks the VPN
 * busy, applies the change and rebuilds the managed configuration from the base one in
 * ConfigStore, then restarts the tunnel if it is up. The application picker is a coroutine that
 * waits for appPickerAnswered, which toggleApp, confirmAppPicker and cancelAppPicker drive. After
 * every co_await a QPointer check guards against this object having been destroyed.
 */
#include "app/servers/split_tunnel_state.h"

#include "app/foundation/named_values.h"
#include "app/servers/split_routing.h"

#include <QCoroSignal>
#include <QPointer>
#include <QVariantMap>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// The first text is shown when no base configuration exists yet; the second after the new mode has
// been applied.
ManagedConfigTexts modeTexts(bool socialOnly) {
    if (socialOnly) return {u"Режим сохранён. Применится после получения конфига."_s, u"Режим соцсетей применён."_s};
    return {u"Обычный режим сохранён."_s, u"Обычный режим восстановлен."_s};
}

}  // namespace

// _backendActivity owns the activity object, and _activity points at that same object for as long
// as this one lives.
SplitTunnelState::SplitTunnelState(ShellContext &context, QObject *parent)
    : QObject(parent)
    , _context(context)
    , _backendActivity(std::make_unique<BackendVpnActivity>(context))
    , _activity(_backendActivity.get()) {}

SplitTunnelState::~SplitTunnelState() = default;

// The titles follow the order of kSocialApps, not the order of choice. For example, a choice of
// [youtube, telegram] gives "Telegram, YouTube".
QString SplitTunnelState::socialOnlyAppTitles() const {
    QStringList titles;
    for (const SocialAppRow &row : kSocialApps) {
        if (_socialOnlyApps.contains(row.value)) titles << row.title.toString();
    }
    return titles.join(u", "_s);
}

// The "checked" flag reflects the picker's draft _pickerApps, not the saved choice.
QVariantList SplitTunnelState::appRows() const {
    QVariantList rows;
    for (const SocialAppRow &row : kSocialApps) {
        rows << QVariantMap{
            {u"name"_s, row.name.toString()}, {u"title"_s, row.title.toString()}, {u"checked"_s, _pickerApps.contains(row.value)}};
    }
    return rows;
}

void SplitTunnelState::setSocialOnlyEnabled(bool enabled) {
    _socialOnlyEnabled = enabled;
    emit routingChanged();
    // Each setter emits prefsChanged, while applyPrefs emits only routingChanged and
    // protectionChanged.
    emit prefsChanged();
}

void SplitTunnelState::setSocialOnlyApps(SocialAppSet apps) {
    _socialOnlyApps = std::move(apps);
    emit routingChanged();
    emit prefsChanged();
}

void SplitTunnelState::setTunnelProtection(TunnelProtection protection) {
    _protection = std::move(protection);
    emit protectionChanged();
    emit prefsChanged();
}

void SplitTunnelState::applyPrefs(const Prefs &prefs) {
    _socialOnlyEnabled = prefs.socialOnlyEnabled;
    SocialAppSet apps;
    // An unknown name maps to Telegram, and insertOnce removes repeats. For example, ["foo",
    // "telegram"] gives [telegram], and an empty result becomes defaultSocialOnlyApps().
    for (const QString &name : prefs.socialOnlyApps) insertOnce(apps, valueNamed(kSocialApps, name).value_or(SocialApp::telegram));
    _socialOnlyApps = apps.isEmpty() ? defaultSocialOnlyApps() : apps;
    _protection = {prefs.leakProtection, prefs.customDnsServers};
    emit routingChanged();
    emit protectionChanged();
}

void SplitTunnelState::storePrefs(Prefs &prefs) const {
    prefs.socialOnlyEnabled = _socialOnlyEnabled;
    // The list is cleared first so that names of applications no longer chosen are not left
    // behind. Names are written in the order of choice.
    prefs.socialOnlyApps.clear();
    for (SocialApp app : _socialOnlyApps) prefs.socialOnlyApps << nameOf(kSocialApps, app);
    prefs.leakProtection = _protection.leakProtection;
    prefs.customDnsServers = _protection.customDnsServers;
}

QString SplitTunnelState::_buildManagedConfigFromBase(const QString &base) const {
    return vantrelManagedConfigFromBase(base, _socialOnlyEnabled, _socialOnlyApps, _protection);
}

QCoro::Task<bool> SplitTunnelState::_applyCurrentConfigMode() {
    return _rebuildManagedConfig(modeTexts(_socialOnlyEnabled));
}

// The base configuration is seeded from the managed one when it is missing, then read. A missing
// or blank base only shows the first text and counts as success. The result is false only when the
// restart failed; if this object is gone, it returns true without showing anything.
QCoro::Task<bool> SplitTunnelState::_rebuildManagedConfig(ManagedConfigTexts texts) {
    QPointer<SplitTunnelState> self(this);
    ConfigStore store;
    co_await store.ensureBaseSeededFromManagedIfMissing();
    const std::optional<QString> base = co_await store.readBaseConfig();
    if (!self) co_return true;
    if (!base || base->trimmed().isEmpty()) {
        _context.toast(texts.withoutConfig);
        co_return true;
    }
    // The managed file is written even while the tunnel is down, so that the next connect picks it
    // up.
    co_await store.writeManagedConfig(_buildManagedConfigFromBase(*base));
    if (!self) co_return true;
    const bool restarted = co_await _restartRunningTunnel();
    if (!self || !restarted) co_return false;
    _context.toast(texts.applied);
    co_return true;
}

// Down and up again, so the tunnel takes the new routes; each failure is told as the
// backend words it.
QCoro::Task<bool> SplitTunnelState::_restartRunningTunnel() {
    QPointer<SplitTunnelState> self(this);
    // The activity is copied into a local before the awaits, so it can still be used after a
    // resume.
    VpnActivity *activity = _activity;
    const bool up = co_await activity->vpnEnabled();
    // When there is nothing to restart, whether because the tunnel is down or there is no backend,
    // that counts as success.
    if (!self || !up || !_context.vpnBackend) co_return true;
    VpnBackend &backend = *_context.vpnBackend;
    const VpnBackendResult down = co_await backend.disconnect();
    if (!self) co_return false;
    // A failed disconnect stops here without trying to connect. The status is synced so that the
    // UI shows the real tunnel state.
    if (!down.ok) {
        _context.toast(down.message.value_or(u"Не удалось переподключить VPN."_s));
        co_await activity->_syncVpnStatus();
        co_return false;
    }
    // The tunnel reconnects with the managed configuration file that _rebuildManagedConfig has
    // just written.
    const VpnBackendResult again = co_await backend.connect(ConfigStore::managedConfigPath);
    if (!self) co_return false;
    if (!again.ok) _context.toast(again.message.value_or(u"Не удалось заново подключить VPN."_s));
    co_await activity->_syncVpnStatus();
    co_return again.ok;
}

QCoro::Task<std::optional<bool>> SplitTunnelState::_changeWhileBusy(BusyTexts busy, std::function<void()> change,
                                                                    ManagedConfigTexts texts) {
    // Returns none when the VPN is busy or cooling down, and then the change is not applied at
    // all.
    if (_activity->vpnBusyOrCoolingDown()) co_return std::nullopt;
    QPointer<SplitTunnelState> self(this);
    VpnActivity *activity = _activity;
    activity->beginVpnBusy(busy.label, busy.detail);
    // The change runs inside the busy window, before the rebuild reads the new state.
    change();
    const Caught<bool> applied = co_await catching(_rebuildManagedConfig(std::move(texts)));
    // Because catching captures any exception from the rebuild, endVpnBusy runs even on failure,
    // and only then is the exception rethrown.
    if (self) activity->endVpnBusy();
    if (!applied) std::rethrow_exception(applied.error);
    const bool restarted = *applied.value;
    co_return restarted;
}

QCoro::Task<> SplitTunnelState::_switchSocialOnly(bool enabled) {
    const BusyTexts busy{u"Обновляем режим..."_s, u"Пересобираем конфиг и аккуратно применяем новый режим трафика."_s};
    const std::function<void()> change = [this, enabled] { setSocialOnlyEnabled(enabled); };
    const ManagedConfigTexts texts = modeTexts(enabled);
    co_await _changeWhileBusy(busy, change, texts);
}

QCoro::Task<> SplitTunnelState::_openSocialAppsPicker() {
    // This check stops a second picker while one is open, or while the VPN is busy.
    if (_activity->vpnBusyOrCoolingDown() || _appPickerOpen) co_return;
    QPointer<SplitTunnelState> self(this);
    // The picker edits a copy, so toggling does not touch the saved choice until it is confirmed.
    _pickerApps = _socialOnlyApps;
    emit appRowsChanged();
    _setAppPickerOpen(true);
    // The coroutine waits for the next appPickerAnswered signal; a cancel delivers none.
    const std::optional<SocialAppSet> chosen = co_await qCoro(this, &SplitTunnelState::appPickerAnswered);
    if (!self || !_context.alive() || !chosen) co_return;
    setSocialOnlyApps(*chosen);
    // The configuration is rebuilt only in social-only mode, since the full tunnel does not depend
    // on the chosen applications.
    if (_socialOnlyEnabled) co_await _applyCurrentConfigMode();
}

void SplitTunnelState::switchSocialOnly(bool enabled) {
    startUserOperation(_context, this, {u"_switchSocialOnly"_s, {}, {}},
                       [this, enabled](OwnerGuard) { return _switchSocialOnly(enabled); });
}

void SplitTunnelState::openSocialAppsPicker() {
    startUserOperation(_context, this, {u"_openSocialAppsPicker"_s, {}, {}}, [this](OwnerGuard) { return _openSocialAppsPicker(); });
}

void SplitTunnelState::toggleApp(const QString &name) {
    const std::optional<SocialApp> app = valueNamed(kSocialApps, name);
    if (!_appPickerOpen || !app) return;
    // A present application is removed and an absent one is appended at the end, which keeps the
    // order of choice.
    if (!_pickerApps.removeOne(*app)) _pickerApps.append(*app);
    emit appRowsChanged();
}

void SplitTunnelState::confirmAppPicker() {
    if (!_appPickerOpen) return;
    // An empty choice is refused, and the picker stays open.
    if (_pickerApps.isEmpty()) {
        _context.toast(u"Выбери хотя бы одно приложение."_s);
        return;
    }
    _closeAppPicker(_pickerApps);
}

void SplitTunnelState::cancelAppPicker() {
    _closeAppPicker(std::nullopt);
}

void SplitTunnelState::_closeAppPicker(std::optional<SocialAppSet> apps) {
    // This check makes a second close a no-op, so appPickerAnswered is emitted once per opening.
    if (!_appPickerOpen) return;
    _setAppPickerOpen(false);
    emit appPickerAnswered(std::move(apps));
}

}  // namespace vantrel
