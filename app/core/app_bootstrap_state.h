#pragma once
// The state of AppBootstrap: a loading screen while a pending disconnect is finished and the
// stored session is read, then the sign-in screen (no session), the session gate (a stored
// session not yet confirmed in this run) or the shell. The loading screen may come up while
// the start-up hardening still runs; neither step touches the stores before it has finished.
// It also completes sign-in (the new session is stored) and signs out. The screen is remade
// from three fields (loading, session, session confirmed) on every change; toasts not yet
// seen move to the next screen. A start by the system (the runner's "--background") with a
// stored session and "connect on start" on confirms the stored session at once, and its
// shell connects.

#include "app/account/auth_page_state.h"
#include "app/api/session.h"
#include "app/core/root_shell_state.h"
#include "app/core/session_gate_page_state.h"
#include "app/foundation/qt_property.h"
#include "app/shell/app_environment.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace vantrel {

using namespace Qt::StringLiterals;

class CorlixAppState;

class AppBootstrapState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("CorlixAppState makes the bootstrap")
    // "loading", "auth", "gate" or "shell": which screen is shown.
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    // The line under the loading screen's progress bar.
    VANTREL_PROPERTY(QString, statusText, _setStatusText, u"Запускаем Vantrel..."_s)
    // The sign-in screen, the gate and the shell of the current session; each stays until it is replaced, so a
    // screen being taken down never sees it vanish.
    Q_PROPERTY(AuthPageState *auth READ auth NOTIFY screenChanged)
    Q_PROPERTY(SessionGatePageState *gate READ gate NOTIFY screenChanged)
    Q_PROPERTY(RootShellState *shell READ shell NOTIFY screenChanged)

public:
    // Counted from the moment the loading screen is up.
    static constexpr std::chrono::milliseconds kMinimumLoading{850};

    AppBootstrapState(CorlixAppState &app, AppEnvironment environment, QObject *parent = nullptr);
    ~AppBootstrapState() override;

    QString screen() const;
    AuthPageState *auth() const { return _auth; }
    SessionGatePageState *gate() const { return _gate; }
    RootShellState *shell() const { return _shell; }
    const std::optional<Session> &session() const { return _session; }
    bool loading() const { return _loading; }
    bool sessionConfirmed() const { return _sessionConfirmed; }

    // The bootstrap is shown: starts _load once.
    Q_INVOKABLE void load();

    QCoro::Task<> _load();
    QCoro::Task<> _resumeStartupDisconnectIfNeeded();
    // A start by the system with "connect on start" on.
    QCoro::Task<bool> _connectsOnStart();
    // "auth", "gate" or "shell": what the bootstrap shows once it has loaded.
    static QString _screenAfterLoading(bool hasSession, bool sessionConfirmed);
    QCoro::Task<> _onAuthSuccess(Session session);
    // Throws what clearing the session or the configuration threw.
    QCoro::Task<> _logout();

signals:
    void screenChanged();

private:
    void _rebuild();
    void _showAuth();
    void _showGate();
    void _showShell();
    void _retireShell();
    // The toast queue of a screen that has one (sign-in, shell).
    ToastQueue *_toastsOf(const QString &screen) const;

    CorlixAppState &_app;
    AppEnvironment _environment;
    std::optional<Session> _session;
    bool _loading = true;
    bool _sessionConfirmed = false;
    bool _loadStarted = false;
    bool _connectOnStart = false;
    QString _screen;
    QPointer<AuthPageState> _auth;
    QPointer<SessionGatePageState> _gate;
    QPointer<RootShellState> _shell;
};

}  // namespace vantrel
