/*
 * Drives the client from a loading screen to the sign-in page, the session gate or the shell.
 * _load waits for start-up preparation, replays a pending disconnect, reads the stored session
 * and, for a system start, the connect-on-start preference. It then holds the loading screen for
 * at least kMinimumLoading before setting the state fields. Every change to _loading, _session or
 * _sessionConfirmed goes through _rebuild, which derives the screen, builds the page state for it
 * and moves unseen toasts across. After a wait, the coroutines check a QPointer to the bootstrap
 * before they touch its members.
 */
#include "app/core/app_bootstrap_state.h"

#include "app/core/corlix_app_state.h"
#include "app/core/root_shell_state.h"
#include "app/core/session_gate_page_state.h"
#include "app/core/startup.h"
#include "app/foundation/client_log.h"
#include "app/foundation/operation.h"
#include "app/foundation/stack_trace.h"
#include "app/servers/config_store.h"
#include "app/state/pending_vpn_action_store.h"
#include "app/state/prefs_store.h"
#include "app/state/session_store.h"

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// A disconnect through a backend made for it; any failure or error answers none.
QCoro::Task<std::optional<VpnBackendResult>> disconnectWithNewBackend(std::function<std::unique_ptr<VpnBackend>()> createBackend) {
    // The try covers both making the backend and the disconnect, so a throwing factory also
    // answers none.
    try {
        // The backend lives only in this coroutine's frame and is destroyed when the call ends.
        std::unique_ptr<VpnBackend> backend = createBackend();
        const VpnBackendResult result = co_await backend->disconnect();
        co_return result;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Sign-out for the gate and the shell, which may outlive a wait of the bootstrap's.
QCoro::Task<> logoutIfAlive(QPointer<AppBootstrapState> bootstrap) {
    // A null QPointer means the bootstrap was destroyed, and then nothing is cleared.
    if (bootstrap) co_await bootstrap->_logout();
}

// Same guard for the sign-in page's callback; the session is handed on only to a live bootstrap.
QCoro::Task<> authSuccessIfAlive(QPointer<AppBootstrapState> bootstrap, Session session) {
    if (bootstrap) co_await bootstrap->_onAuthSuccess(std::move(session));
}

}  // namespace

// _screen starts as screen(), which is "loading" because _loading starts true; this relies on
// _session, _loading and _sessionConfirmed being declared before _screen.
AppBootstrapState::AppBootstrapState(CorlixAppState &app, AppEnvironment environment, QObject *parent)
    : QObject(parent), _app(app), _environment(std::move(environment)), _screen(screen()) {}

AppBootstrapState::~AppBootstrapState() {
    _retireShell();
}

QString AppBootstrapState::screen() const {
    // For example, loading done with a stored but unconfirmed session gives "gate".
    return _loading ? u"loading"_s : _screenAfterLoading(_session.has_value(), _sessionConfirmed);
}

QString AppBootstrapState::_screenAfterLoading(bool hasSession, bool sessionConfirmed) {
    // Without a session the confirmation flag is ignored: (false, true) still gives "auth".
    if (!hasSession) return u"auth"_s;
    return sessionConfirmed ? u"shell"_s : u"gate"_s;
}

void AppBootstrapState::load() {
    // A second call, even one made while the first load still runs, does nothing.
    if (_loadStarted) return;
    _loadStarted = true;
    startDetached(u"_load"_s, _load());
}

QCoro::Task<> AppBootstrapState::_load() {
    QPointer<AppBootstrapState> self(this);
    // Copied into the frame so the clock and factory stay usable after waits that the bootstrap
    // may not outlive.
    const std::shared_ptr<ScreenClock> clock = _environment.clock;
    const auto createBackend = _environment.createVpnBackend;
    // The loading screen is up from here, also while the start-up hardening still runs.
    const std::chrono::milliseconds started = clock->now();
    co_await startupPreparationFinished();
    // The bootstrap may be destroyed during any wait, so each resumption that uses members checks
    // first.
    if (!self) co_return;
    co_await appendCorlixClientLog(u"bootstrap load start"_s);
    if (!self) co_return;
    _setStatusText(u"Проверяем системный компонент..."_s);
    co_await _resumeStartupDisconnectIfNeeded();
    if (!self) co_return;
    _setStatusText(u"Проверяем сохранённую сессию..."_s);
    const SessionStore sessionStore;
    const std::optional<Session> session = co_await sessionStore.read();
    co_await appendCorlixClientLog(u"bootstrap session="_s + (session ? u"present"_s : u"none"_s));
    if (!self) co_return;
    // Without a stored session, a disconnect is sent through a fresh backend and its result is
    // ignored.
    if (!session) {
        _setStatusText(u"Готовим сетевой слой..."_s);
        co_await disconnectWithNewBackend(createBackend);
    }
    bool connectOnStart = false;
    // The preference is read only when a session exists; otherwise the flag stays false.
    if (session) connectOnStart = co_await _connectsOnStart();
    // Only logged here; the screen actually shown is recomputed by _rebuild from the fields.
    const QString next = _screenAfterLoading(session.has_value(), connectOnStart);
    co_await appendCorlixClientLog(u"bootstrap ready screen="_s + next);
    const std::chrono::milliseconds elapsed = clock->now() - started;
    // For example, if 300 ms have passed, it sleeps 550 ms; if 900 ms have passed, it does not
    // sleep.
    if (elapsed < kMinimumLoading) co_await clock->sleep(kMinimumLoading - elapsed);
    if (!self) co_return;
    // All fields are set together after the wait, so _rebuild switches the screen once, straight
    // from "loading".
    _session = session;
    // The user chose the stored account when they asked to connect on start.
    _sessionConfirmed = connectOnStart;
    _connectOnStart = connectOnStart;
    _loading = false;
    _rebuild();
}

QCoro::Task<bool> AppBootstrapState::_connectsOnStart() {
    // A start not made by the system answers false without reading the preferences.
    if (!_environment.runner->startedBySystem) co_return false;
    const PrefsStore prefsStore;
    const Prefs prefs = co_await prefsStore.readPrefs();
    co_await appendCorlixClientLog(u"bootstrap started by system connectOnStart="_s + logFlag(prefs.connectOnStart));
    co_return prefs.connectOnStart;
}

QCoro::Task<> AppBootstrapState::_resumeStartupDisconnectIfNeeded() {
    const auto createBackend = _environment.createVpnBackend;
    const PendingVpnActionStore store;
    const std::optional<QString> action = co_await store.read();
    // Nothing is stored, or a different action is stored: the store is left untouched.
    if (action != u"disconnect"_s) co_return;
    const std::optional<VpnBackendResult> result = co_await disconnectWithNewBackend(createBackend);
    // Cleared only on success, so a failed or thrown disconnect is tried again on the next start.
    if (result && result->ok) co_await store.clear();
}

QCoro::Task<> AppBootstrapState::_onAuthSuccess(Session session) {
    QPointer<AppBootstrapState> self(this);
    const SessionStore sessionStore;
    // A failed write is only logged; the session is still confirmed in memory below, so this run
    // goes on to the shell.
    const Caught<void> written = co_await catching(sessionStore.write(session));
    if (written) {
        co_await appendCorlixClientLog(u"session persisted after auth"_s);
    } else {
        co_await appendCorlixClientLog(u"session persist failed after auth: "_s + errorText(written.error) + u" stack="_s +
                                       stackTraceLine());
    }
    if (!self) co_return;
    _session = session;
    _sessionConfirmed = true;
    _rebuild();
}

QCoro::Task<> AppBootstrapState::_logout() {
    QPointer<AppBootstrapState> self(this);
    const SessionStore sessionStore;
    // If clearing throws, the error reaches the caller and the in-memory session and screen stay
    // as they were.
    co_await sessionStore.clear();
    ConfigStore configStore;
    co_await configStore.deleteManagedConfig();
    if (!self) co_return;
    _session.reset();
    _sessionConfirmed = false;
    _rebuild();
}

void AppBootstrapState::_rebuild() {
    const QString next = screen();
    // Staying on the same screen keeps its page state, so nothing is rebuilt.
    if (next == _screen) return;
    // A toast raised as the screen changes (the shell's "session expired") is seen on the next.
    ToastQueue *leaving = _toastsOf(_screen);
    // Loading and the gate have no queue, so leaving them carries nothing over.
    const QStringList unseen = leaving ? leaving->takeUnseen() : QStringList();
    // The shell is disposed before the next page is made, including when the next screen is a
    // fresh shell.
    if (_screen == u"shell"_s) _retireShell();
    if (next == u"auth"_s) _showAuth();
    if (next == u"gate"_s) _showGate();
    if (next == u"shell"_s) _showShell();
    // Only the sign-in page and the shell receive the carried toasts.
    if (ToastQueue *arriving = _toastsOf(next)) arriving->carryOver(unseen);
    _screen = next;
    emit screenChanged();
}

ToastQueue *AppBootstrapState::_toastsOf(const QString &screen) const {
    // Each check also covers a page that is already gone, since a QPointer reads as null then.
    if (screen == u"auth"_s && _auth) return _auth->toasts();
    if (screen == u"shell"_s && _shell) return _shell->toasts();
    return nullptr;
}

// A fresh sign-in screen each time: the code step and the typed texts do not survive it.
void AppBootstrapState::_showAuth() {
    // deleteLater defers deletion to the event loop, so the old page survives this call.
    if (_auth) _auth->deleteLater();
    QPointer<AppBootstrapState> self(this);
    // The callback holds only a QPointer, so a sign-in that finishes after the bootstrap is
    // destroyed does nothing.
    auto onAuthenticated = [self](Session session) { return authSuccessIfAlive(self, std::move(session)); };
    _auth = new AuthPageState(onAuthenticated, _environment, this);
}

void AppBootstrapState::_showGate() {
    if (_gate) _gate->deleteLater();
    QPointer<AppBootstrapState> self(this);
    auto signOut = [self] { return logoutIfAlive(self); };
    // Confirming the stored session moves from the gate to the shell through _rebuild.
    auto onContinue = [self] {
        if (!self) return;
        self->_sessionConfirmed = true;
        self->_rebuild();
    };
    // The gate is shown only when a session exists, so dereferencing _session is valid here.
    _gate = new SessionGatePageState(_session->email, signOut, onContinue, this);
}

void AppBootstrapState::_showShell() {
    if (_shell) _shell->deleteLater();
    QPointer<AppBootstrapState> self(this);
    ShellInputs inputs;
    // As with the gate, "shell" requires a session.
    inputs.session = *_session;
    inputs.themeMode = _app.themeMode();
    // The setter checks that the app object is alive before forwarding the mode.
    inputs.setThemeMode = [app = QPointer<CorlixAppState>(&_app)](const QString &mode) {
        if (app) app->_setThemeMode(mode);
    };
    inputs.logout = [self] { return logoutIfAlive(self); };
    // Only the shell of the start itself connects.
    inputs.connectOnStart = std::exchange(_connectOnStart, false);
    _shell = new RootShellState(std::move(inputs), _environment, this);
    // With the shell as context object, the connection ends when that shell is destroyed.
    connect(&_app, &CorlixAppState::themeModeChanged, _shell,
            [shell = _shell.data(), &app = _app] { shell->_updateThemeMode(app.themeMode()); });
}

// Leaving the shell disposes it at once; the object itself goes when it is replaced.
void AppBootstrapState::_retireShell() {
    // Does nothing when no shell exists, for example when the bootstrap is destroyed before
    // loading finished.
    if (_shell) _shell->dispose();
}

}  // namespace vantrel
