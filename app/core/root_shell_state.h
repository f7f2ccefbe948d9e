#pragma once
// The state of RootShell, the signed-in main screen: a small owner of one object per concern
// (server catalogue, split tunnelling, leak protection, VPN connection, tariff selection,
// billing, account contacts) that share one
// ShellContext. The shell itself keeps the tab, the language, the preferences (loaded once,
// saved 350 ms after the last change), the choice sheet and the toasts; it starts the
// start-up work and the work of a return to the foreground, and disposing it cancels every
// timer. Operations started by the user run through the shared operation frame with the
// context as host.

#include "app/account/contacts_state.h"
#include "app/account/session_invalidation.h"
#include "app/connection/connection_health.h"
#include "app/connection/connection_state.h"
#include "app/connection/system_start_state.h"
#include "app/core/choice_sheet.h"
#include "app/diagnostics/settings_state.h"
#include "app/foundation/qt_property.h"
#include "app/plans/billing_state.h"
#include "app/plans/free_ad_session.h"
#include "app/plans/tariff_state.h"
#include "app/servers/catalogue_state.h"
#include "app/servers/leak_protection_state.h"
#include "app/servers/provisioning_state.h"
#include "app/servers/split_tunnel_state.h"
#include "app/shell/shell_context.h"
#include "app/shell/shell_timer.h"
#include "app/updates/update_gate.h"
#include "app/updates/updates_route.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel {

using namespace Qt::StringLiterals;

// What the bootstrap hands the shell.
struct ShellInputs {
    Session session;
    QString themeMode;
    std::function<void(const QString &mode)> setThemeMode;
    std::function<QCoro::Task<>()> logout;
    // The runner was started by the system and the user asked to connect then: the shell
    // runs the VPN button's connect after the pending action of the last run.
    bool connectOnStart = false;
};

// A piece of work the shell starts by name; its failures are logged under that name.
struct ShellStep {
    QString name;
    std::function<QCoro::Task<>()> run;

    // A step that is done as soon as it is started.
    static ShellStep immediate(QString name, std::function<void()> work) {
        return {std::move(name), [work = std::move(work)]() -> QCoro::Task<> {
                    work();
                    co_return;
                }};
    }
};

class RootShellState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppBootstrapState makes the shell")
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    // The app's theme mode, for the settings screen.
    VANTREL_PROPERTY(QString, themeMode, _updateThemeMode)
    // The plan shown on the VPN tab; billing sync updates it.
    VANTREL_PROPERTY(QString, planName, setPlanName, u"Base"_s)
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(vantrel::ToastQueue *toasts READ toasts CONSTANT)
    Q_PROPERTY(vantrel::ChoiceSheet *choiceSheet READ choiceSheet CONSTANT)
    Q_PROPERTY(vantrel::CatalogueState *catalogue READ catalogue CONSTANT)
    Q_PROPERTY(vantrel::SplitTunnelState *splitTunnel READ splitTunnel CONSTANT)
    // The settings rows of leak protection and DNS, with their sheet.
    Q_PROPERTY(vantrel::LeakProtectionState *leakProtection READ leakProtection CONSTANT)
    Q_PROPERTY(vantrel::ConnectionState *connection READ connection CONSTANT)
    Q_PROPERTY(vantrel::TariffState *tariff READ tariff CONSTANT)
    Q_PROPERTY(vantrel::ContactsState *contacts READ contacts CONSTANT)
    Q_PROPERTY(vantrel::UpdateGate *updateGate READ updateGate CONSTANT)
    // The one way to open the updates page over the shell (settings tab and update prompt).
    Q_PROPERTY(vantrel::UpdatesRoute *updates READ updates CONSTANT)
    // The settings tab's values, the about dialog and the support page.
    Q_PROPERTY(vantrel::SettingsState *settings READ settings CONSTANT)
    // Start with the system, connect on start, keep the VPN on across restarts.
    Q_PROPERTY(vantrel::SystemStartState *systemStart READ systemStart CONSTANT)

public:
    static constexpr std::chrono::milliseconds kPrefsSaveDelay{350};
    static constexpr int kTabCount = 3;

    // Starts at once: the lifecycle observer, the tunnel backend, the start-up work.
    RootShellState(ShellInputs inputs, AppEnvironment environment, QObject *parent = nullptr);
    ~RootShellState() override;

    int tabIndex() const { return _tabIndex; }
    QString language() const { return _language; }
    QString email() const { return _context->session.email; }
    ToastQueue *toasts() const { return &_context->toasts(); }
    ChoiceSheet *choiceSheet() const { return _choiceSheet.get(); }
    CatalogueState *catalogue() const { return _catalogue.get(); }
    SplitTunnelState *splitTunnel() const { return _splitTunnel.get(); }
    LeakProtectionState *leakProtection() const { return _leakProtection.get(); }
    ConnectionState *connection() const { return _connection.get(); }
    ConnectionHealth &connectionHealth() const { return *_connectionHealth; }
    TariffState *tariff() const { return _tariff.get(); }
    ContactsState *contacts() const { return _contacts.get(); }
    UpdateGate *updateGate() const { return _updateGate.get(); }
    UpdatesRoute *updates() const { return _updatesRoute.get(); }
    SettingsState *settings() const { return _settings.get(); }
    SystemStartState *systemStart() const { return _systemStart.get(); }
    SessionInvalidation &sessionInvalidation() const { return *_sessionInvalidation; }
    BillingState &billing() const { return *_billing; }
    FreeAdSession &freeAdSession() const { return *_freeAdSession; }
    ProvisioningState &provisioning() const { return *_provisioning; }
    ShellContext &context() const { return *_context; }
    bool pendingVpnActionChecked() const { return _pendingVpnActionChecked; }
    bool prefsSavePending() const { return _prefsSaveTimer.active(); }

    // Off screen for good (sign-out): timers cancelled, open sheets closed, no more changes.
    void dispose();

    // A tap on a navigation item; limited to the three tabs.
    Q_INVOKABLE void setTabIndex(int index);
    // The VPN screen's plan button: the plan tab.
    Q_INVOKABLE void goToTab();
    Q_INVOKABLE void setThemeMode(const QString &mode);
    // The language sheet, with _setLanguage for the chosen value.
    Q_INVOKABLE void pickLanguage();
    Q_INVOKABLE void logout();
    // The shell has been drawn; the first call starts the first-frame work.
    Q_INVOKABLE void frameShown();

    QCoro::Task<> _loadPrefsAndApply();
    void _schedulePrefsSave();
    void _setLanguage();
    QCoro::Task<> _pickOne(std::function<void(const QString &)> onPicked);
    void _toast(const QString &text);
    // The application's lifecycle state changed; a return to the foreground starts the
    // resume work.
    void _didChangeAppLifecycleState(Qt::ApplicationState state);

    // Where the later concerns hook in; each adds its rows in the constructor, in the order
    // they are named. Started without waiting when the shell starts (start-up step 4).
    QList<ShellStep> &startupSteps() { return _startupSteps; }
    // Started without waiting once the shell's first frame has been shown, while on screen.
    QList<ShellStep> &firstFrameSteps() { return _firstFrameSteps; }
    // Started without waiting whenever the application returns to the foreground.
    QList<ShellStep> &resumeSteps() { return _resumeSteps; }
    // Awaited in order once the stored preferences are applied, while on screen.
    QList<ShellStep> &prefsAppliedSteps() { return _prefsAppliedSteps; }
    // Started once per shell when the preferences have been loaded, however that ended.
    QList<ShellStep> &pendingActionSteps() { return _pendingActionSteps; }

signals:
    void tabIndexChanged();
    void languageChanged();

private:
    void _applyPrefs(const Prefs &prefs);
    ProvisioningHooks _provisioningHooks();
    ConnectionLinks _connectionLinks();
    // The managed file rebuilt from the base file, so it matches the loaded routing mode.
    QCoro::Task<> _rebuildManagedConfigFromBase();
    Json _prefsToSave() const;
    void _startSteps(const QList<ShellStep> &steps);
    bool _onScreen() const { return _context->alive(); }
    BillingState::Links _billingLinks();

    std::function<void(const QString &mode)> _setAppThemeMode;
    std::function<QCoro::Task<>()> _logout;
    // Declared before everything that refers to it, so it goes last.
    std::unique_ptr<ShellContext> _context;
    std::unique_ptr<CatalogueState> _catalogue;
    std::unique_ptr<SplitTunnelState> _splitTunnel;
    std::unique_ptr<LeakProtectionState> _leakProtection;
    std::unique_ptr<TariffState> _tariff;
    std::unique_ptr<SessionInvalidation> _sessionInvalidation;
    std::unique_ptr<ContactsState> _contacts;
    std::unique_ptr<FreeAdSession> _freeAdSession;
    std::unique_ptr<ProvisioningState> _provisioning;
    std::unique_ptr<ConnectionState> _connection;
    std::unique_ptr<ConnectionHealth> _connectionHealth;
    std::unique_ptr<BillingState> _billing;
    std::unique_ptr<ChoiceSheet> _choiceSheet;
    std::unique_ptr<UpdatesRoute> _updatesRoute;
    std::unique_ptr<UpdateGate> _updateGate;
    std::unique_ptr<SettingsState> _settings;
    std::unique_ptr<SystemStartState> _systemStart;
    ShellTimer _prefsSaveTimer;

    int _tabIndex = 0;
    QString _language = kLanguage;
    bool _pendingVpnActionChecked = false;
    bool _firstFrameShown = false;
    Qt::ApplicationState _lifecycleState = Qt::ApplicationActive;

    QList<ShellStep> _startupSteps;
    QList<ShellStep> _firstFrameSteps;
    QList<ShellStep> _resumeSteps;
    QList<ShellStep> _prefsAppliedSteps;
    QList<ShellStep> _pendingActionSteps;

    static inline const QString kLanguage = u"Русский"_s;
};

}  // namespace vantrel
