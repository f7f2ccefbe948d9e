/*
 * Builds one object per concern over a single shared ShellContext, wires their preference changes
 * to a delayed save, and gives SessionInvalidation the timers it must stop. It also fills the five
 * step lists and starts the start-up list before the constructor returns. Steps are started
 * detached by name, so a list fixes the order steps begin in, not the order they end in. Most work
 * checks _onScreen, the context's alive flag, after each await. dispose returns at once when that
 * flag is already off.
 */
#include "app/core/root_shell_state.h"

#include <QGuiApplication>

#include <algorithm>

namespace vantrel {

using namespace Qt::StringLiterals;

// Members initialise in declaration order, so _context exists before any concern receives
// *_context, and _splitTunnel exists before _leakProtection takes it. The hook and link builders
// called here only capture this, so the members they name are read when a hook runs, not now.
RootShellState::RootShellState(ShellInputs inputs, AppEnvironment environment, QObject *parent)
    : QObject(parent)
    , _setAppThemeMode(std::move(inputs.setThemeMode))
    , _logout(std::move(inputs.logout))
    , _context(std::make_unique<ShellContext>(std::move(inputs.session), std::move(environment)))
    , _catalogue(std::make_unique<CatalogueState>(*_context))
    , _splitTunnel(std::make_unique<SplitTunnelState>(*_context))
    , _leakProtection(std::make_unique<LeakProtectionState>(*_context, *_splitTunnel))
    , _tariff(std::make_unique<TariffState>())
    , _sessionInvalidation(std::make_unique<SessionInvalidation>(*_context, _logout))
    , _contacts(std::make_unique<ContactsState>(*_context, *_sessionInvalidation))
    , _freeAdSession(std::make_unique<FreeAdSession>(*_context))
    , _provisioning(std::make_unique<ProvisioningState>(*_context, *_catalogue, *_splitTunnel, _provisioningHooks()))
    , _connection(std::make_unique<ConnectionState>(*_context, *_catalogue, *_splitTunnel, _connectionLinks()))
    , _connectionHealth(std::make_unique<ConnectionHealth>(*_context, *_connection))
    , _billing(std::make_unique<BillingState>(*_context, *_tariff, *_sessionInvalidation, _billingLinks()))
    , _choiceSheet(std::make_unique<ChoiceSheet>())
    , _updatesRoute(std::make_unique<UpdatesRoute>(*_context))
    , _updateGate(std::make_unique<UpdateGate>(*_context, *_updatesRoute))
    , _settings(std::make_unique<SettingsState>(*_context, *_contacts))
    , _systemStart(std::make_unique<SystemStartState>(*_context, *_connection))
    , _prefsSaveTimer(*_context) {
    _updateThemeMode(inputs.themeMode);
    // A start by hand shows the shell at once: only a later return counts as one. A start by
    // the system keeps it in the background, so its first showing is a return too.
    if (inputs.connectOnStart) _lifecycleState = Qt::ApplicationInactive;
    // qGuiApp is null when no GUI application exists; the shell then never sees lifecycle changes
    // and never starts the resume steps.
    if (qGuiApp) connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &RootShellState::_didChangeAppLifecycleState);
    // The backend is set before the last line of the constructor starts the start-up steps, so
    // those steps find it in place.
    _context->vpnBackend = _context->environment.createVpnBackend();
    // Each change restarts the save timer, so a burst of changes within kPrefsSaveDelay (350 ms)
    // leads to one save.
    connect(_catalogue.get(), &CatalogueState::prefsChanged, this, &RootShellState::_schedulePrefsSave);
    connect(_splitTunnel.get(), &SplitTunnelState::prefsChanged, this, &RootShellState::_schedulePrefsSave);
    connect(_systemStart.get(), &SystemStartState::prefsChanged, this, &RootShellState::_schedulePrefsSave);

    // Stop steps cancel timers and polling; the screen step drops the VPN's busy state from the
    // UI.
    _sessionInvalidation->addStopStep([this] { _prefsSaveTimer.cancel(); });
    _sessionInvalidation->addStopStep([this] { _freeAdSession->_cancelFreeAdSessionTimer(); });
    _sessionInvalidation->addStopStep([this] { _billing->_stopPendingBillingPolling(); });
    _sessionInvalidation->addStopStep([this] { _connection->_cancelVpnTapCooldown(); });
    _sessionInvalidation->addScreenStep([this] { _connection->_dropVpnBusyUi(); });

    // _startSteps starts these without awaiting any of them, so a slow step does not hold back the
    // next one.
    _startupSteps = {
        {u"_loadPrefsAndApply"_s, [this] { return _loadPrefsAndApply(); }},
        {u"_syncVpnStatus"_s, [this] { return _connection->_syncVpnStatus(); }},
        ShellStep::immediate(u"_restoreFreeAdSessionTimer"_s, [this] { _freeAdSession->_restoreFreeAdSessionTimer(); }),
        {u"_ensureProvisionedConfigSilently"_s, [this] { return _provisioning->_ensureProvisionedConfigSilently(); }},
        {u"_syncPlanSilently"_s, [this] { return _billing->_syncPlanSilently(); }},
        {u"_syncTariffFromServerSilently"_s, [this] { return _billing->_syncTariffFromServerSilently(); }},
        {u"_loadPendingBillingOrder"_s, [this] { return _billing->_loadPendingBillingOrder(); }},
        {u"_refreshTariffServerState"_s, [this] { return _billing->_refreshTariffServerState(); }},
        {u"_refreshServerCatalog"_s, [this] { return _catalogue->_refreshServerCatalog(); }},
        // After the catalogue refresh, before the WireGuard probe.
        {u"_refreshEmailStatus"_s, [this] { return _contacts->_refreshEmailStatus(false); }},
        {u"_refreshPhoneStatus"_s, [this] { return _contacts->_refreshPhoneStatus(false); }},
        {u"_refreshWireGuardState"_s, [this] { return _connection->_refreshWireGuardState(); }},
    };
    _firstFrameSteps = {
        {u"_checkRequiredUpdateSilently"_s, [this] { return _updateGate->_checkRequiredUpdateSilently(); }},
    };
    // _loadPrefsAndApply awaits these in order and stops at the first failure, so the managed
    // rebuild only runs after the repair has succeeded. The explicit coroutine awaits the repair
    // and discards its result to fit ShellStep's Task<>.
    _prefsAppliedSteps = {
        {u"_repairProvisionedConfigFromPreferredDevSource"_s,
         [this]() -> QCoro::Task<> { co_await _provisioning->_repairProvisionedConfigFromPreferredDevSource(false); }},
        {u"_buildManagedConfigFromBase"_s, [this] { return _rebuildManagedConfigFromBase(); }},
    };
    _resumeSteps = {
        {u"_handleAppResumed"_s, [this] { return _connection->_handleAppResumed(); }},
        ShellStep::immediate(u"_checkConnectionHealth"_s, [this] { _connectionHealth->appResumed(); }),
        ShellStep::immediate(u"_restoreFreeAdSessionTimer"_s, [this] { _freeAdSession->_restoreFreeAdSessionTimer(); }),
        {u"_checkRequiredUpdateSilently"_s, [this] { return _updateGate->_checkRequiredUpdateSilently(); }},
        ShellStep::immediate(u"readStartWithSystem"_s, [this] { _systemStart->readStartWithSystem(); }),
    };
    // _loadPrefsAndApply starts this list once, whether or not the preferences could be read.
    _pendingActionSteps = {
        {u"_resumePendingVpnActionIfNeeded"_s, [this] { return _connection->_resumePendingVpnActionIfNeeded(); }},
    };
    // Connect on start carries out the pending action first, then connects.
    if (inputs.connectOnStart)
        _pendingActionSteps = {{u"_connectAsStartedBySystem"_s, [this] { return _systemStart->_connectAsStartedBySystem(); }}};
    // Started last, because _loadPrefsAndApply reads _prefsAppliedSteps and _pendingActionSteps,
    // which must already be filled.
    _startSteps(_startupSteps);
}

RootShellState::~RootShellState() {
    dispose();
}

// Disposing the context first means coroutines woken by the closings below, such as _pickOne after
// ask, find _onScreen false and return without acting.
void RootShellState::dispose() {
    if (!_onScreen()) return;
    // Without this, a later return to the foreground would still start the resume steps.
    if (qGuiApp) disconnect(qGuiApp, nullptr, this, nullptr);
    _context->dispose();
    _choiceSheet->dismiss();
    _contacts->phoneDialog()->close();
    _updateGate->dispose();
    _settings->closeAbout();
    _catalogue->closeServerPicker();
    _splitTunnel->cancelAppPicker();
    _leakProtection->cancelDnsEditor();
}

ProvisioningHooks RootShellState::_provisioningHooks() {
    ProvisioningHooks hooks;
    // API errors from provisioning are judged by SessionInvalidation, which may sign the user out.
    hooks.reactToApiError = [this](std::optional<QString> error, QString source, bool userStarted) {
        return _sessionInvalidation->reactToApiError(std::move(error), std::move(source), userStarted);
    };
    hooks.ensureAdRewardForConnect = [this] { return _freeAdSession->_ensureAdRewardForConnect(); };
    hooks.cancelFreeAdSessionTimer = [this] { _freeAdSession->_cancelFreeAdSessionTimer(); };
    hooks.setPlanName = [this](const QString &plan) { setPlanName(plan); };
    return hooks;
}

ConnectionLinks RootShellState::_connectionLinks() {
    // The shared builder supplies the common links; the shell adds only the invalid-session report
    // and the free-ad timer cancel.
    ConnectionLinks links = shellConnectionLinks(*_context, *_provisioning, [this](QString reason, QString source) {
        return _sessionInvalidation->_noteInvalidSession(std::move(reason), std::move(source));
    });
    links.cancelFreeAdSessionTimer = [this] { _freeAdSession->_cancelFreeAdSessionTimer(); };
    return links;
}

// Seeds the base file from the managed one when the base is missing, then regenerates the managed
// file from the base through split tunnelling.
QCoro::Task<> RootShellState::_rebuildManagedConfigFromBase() {
    QPointer<RootShellState> self(this);
    ConfigStore store;
    co_await store.ensureBaseSeededFromManagedIfMissing();
    const std::optional<QString> base = co_await store.readBaseConfig();
    // A missing base, or one that is only whitespace (e.g. "  \n" trims to ""), writes nothing.
    // The same happens if the shell was destroyed or went off screen during the awaits.
    if (!self || !_onScreen() || !base || base->trimmed().isEmpty()) co_return;
    co_await store.writeManagedConfig(_splitTunnel->_buildManagedConfigFromBase(*base));
}

BillingState::Links RootShellState::_billingLinks() {
    BillingState::Links links;
    links.setPlanName = [this](const QString &name) { setPlanName(name); };
    // One path to the device identifier: provisioning reads it once and keeps it.
    links.ensureDeviceId = [this] { return _provisioning->_ensureDeviceId(); };
    return links;
}

void RootShellState::setTabIndex(int index) {
    // With kTabCount 3, index 7 becomes 2 and -1 becomes 0; an index equal to the current tab
    // emits nothing.
    const int limited = std::clamp(index, 0, kTabCount - 1);
    if (limited == _tabIndex) return;
    _tabIndex = limited;
    emit tabIndexChanged();
}

void RootShellState::goToTab() {
    setTabIndex(1);
}

void RootShellState::setThemeMode(const QString &mode) {
    // The theme mode belongs to the root; without a setter from the bootstrap this does nothing.
    if (_setAppThemeMode) _setAppThemeMode(mode);
}

void RootShellState::pickLanguage() {
    // The picked value is not used: _setLanguage always stores kLanguage, the sheet's only option.
    startUserOperation(*_context, this, {u"_pickOne"_s, {}, {}},
                       [this](OwnerGuard) { return _pickOne([this](const QString &) { _setLanguage(); }); });
}

void RootShellState::logout() {
    // Captures a copy of the logout function, not this, so the operation does not reach into the
    // shell.
    startUserOperation(*_context, this, {u"_logout"_s, {}, {}}, [logout = _logout](OwnerGuard) { return logout(); });
}

void RootShellState::frameShown() {
    // Off screen, the flag stays false, so a later call while on screen can still start the
    // first-frame steps.
    if (_firstFrameShown || !_onScreen()) return;
    _firstFrameShown = true;
    _startSteps(_firstFrameSteps);
}

void RootShellState::_setLanguage() {
    // Emits and schedules a save even when the language is unchanged.
    _language = kLanguage;
    emit languageChanged();
    _schedulePrefsSave();
}

QCoro::Task<> RootShellState::_pickOne(std::function<void(const QString &)> onPicked) {
    QPointer<RootShellState> self(this);
    // Title, prompt, the single option, and the current value as the preselection.
    ChoiceSheet::Question question{u"Язык"_s, u"Выбери значение"_s, {kLanguage}, _language};
    const std::optional<QString> picked = co_await _choiceSheet->ask(std::move(question));
    // A dismissed sheet yields no value, so onPicked is not called.
    if (!self || !_onScreen() || !picked) co_return;
    onPicked(*picked);
}

void RootShellState::_toast(const QString &text) {
    _context->toast(text);
}

void RootShellState::_didChangeAppLifecycleState(Qt::ApplicationState state) {
    // Only a change from another state to Active counts. When connectOnStart sets the state to
    // Inactive, the first activation starts the resume steps. Active followed by Active does not.
    const bool resumed = state == Qt::ApplicationActive && _lifecycleState != Qt::ApplicationActive;
    _lifecycleState = state;
    if (resumed && _onScreen()) _startSteps(_resumeSteps);
}

void RootShellState::_startSteps(const QList<ShellStep> &steps) {
    // Each task is left running; a failure is logged under the step's name.
    for (const ShellStep &step : steps) startDetached(step.name, step.run());
}

}  // namespace vantrel
