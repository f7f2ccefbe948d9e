#pragma once
// The state of AuthPage, the sign-in screen: an e-mail code (tab 0, two steps: the address,
// then the code) or e-mail and password (tab 1, which can also create the account). Before
// every request the tunnel is taken down. While a request runs the screen is busy: every
// field and button is disabled and nothing starts. A successful sign-in hands the session to
// the completion callback (the bootstrap stores it and shows the shell); the screen itself
// stores nothing. It also offers WireGuard's installation when the probe says it is missing.
//
// vantrelctl drives the same object without a window, so scripts sign in the way the screen
// does.

#include "app/api/corlix_api.h"
#include "app/api/session.h"
#include "app/backend/wireguard_install.h"
#include "app/foundation/operation.h"
#include "app/foundation/qt_property.h"
#include "app/shell/app_environment.h"
#include "app/shell/toast_queue.h"
#include "app/state/device_id_store.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

using namespace Qt::StringLiterals;

// The message after a code was requested, from the answer's delivery status and readiness.
QString _challengeDeliveryMessage(const QString &status, bool ready);

class AuthPageState : public QObject, public OperationHost {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppBootstrapState makes the sign-in screen")
    // 0: "Email-код", 1: "Пароль".
    VANTREL_PROPERTY(int, tabIndex, setTabIndex, 0)
    // The fields as typed.
    VANTREL_PROPERTY(QString, codeEmail, setCodeEmail)
    VANTREL_PROPERTY(QString, code, setCode)
    VANTREL_PROPERTY(QString, passwordEmail, setPasswordEmail)
    VANTREL_PROPERTY(QString, password, setPassword)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString authStatus READ authStatus NOTIFY authStatusChanged)
    Q_PROPERTY(QString challengeEmail READ challengeEmail NOTIFY challengeChanged)
    Q_PROPERTY(bool challengeStarted READ challengeStarted NOTIFY challengeChanged)
    // The main buttons' texts: "Подождите..." while busy.
    Q_PROPERTY(QString codeButtonText READ codeButtonText NOTIFY buttonsChanged)
    Q_PROPERTY(QString passwordButtonText READ passwordButtonText NOTIFY buttonsChanged)
    // The probe has answered and found no WireGuard: the setup card is shown.
    Q_PROPERTY(bool wireGuardMissing READ wireGuardMissing NOTIFY wireGuardChanged)
    Q_PROPERTY(bool installingWireGuard READ installingWireGuard NOTIFY wireGuardChanged)
    Q_PROPERTY(vantrel::ToastQueue *toasts READ toasts CONSTANT)

public:
    static constexpr std::chrono::milliseconds kNetworkSettle{700};

    using OnAuthenticated = std::function<QCoro::Task<>(Session session)>;

    AuthPageState(OnAuthenticated onAuthenticated, AppEnvironment environment, QObject *parent = nullptr);
    ~AuthPageState() override;

    bool busy() const { return _busy; }
    QString authStatus() const { return _authStatus.value_or(QString()); }
    QString challengeEmail() const { return _challengeEmail.value_or(QString()); }
    bool challengeStarted() const { return _challengeStarted; }
    QString codeButtonText() const;
    QString passwordButtonText() const;
    bool wireGuardMissing() const { return _wireGuardState && !_wireGuardState->installed; }
    bool installingWireGuard() const { return _installingWireGuard; }
    const std::optional<WireGuardInstallState> &wireGuardState() const { return _wireGuardState; }
    ToastQueue *toasts() { return &_toasts; }

    // The screen is shown: the WireGuard probe starts.
    Q_INVOKABLE void start();
    // The code form's main button: the code in the code step, else a new code.
    Q_INVOKABLE void submitCodeForm();
    // "Получить новый код".
    Q_INVOKABLE void requestNewCode();
    // The password form's buttons.
    Q_INVOKABLE void signInWithPassword();
    Q_INVOKABLE void createAccount();
    // Enter in a field.
    Q_INVOKABLE void enterInCodeEmail();
    Q_INVOKABLE void enterInCode();
    Q_INVOKABLE void enterInPassword();
    // The WireGuard card's buttons.
    Q_INVOKABLE void installWireGuard();
    Q_INVOKABLE void refreshWireGuardState();

    QCoro::Task<> _startChallenge();
    QCoro::Task<> _verifyChallenge();
    QCoro::Task<> _submitLegacy(bool register_);
    QCoro::Task<bool> _prepareNetworkForAuth(QString source);
    QCoro::Task<std::optional<QString>> _deviceIdForAuth();
    QCoro::Task<> _completeAuth(Session session);
    QCoro::Task<> _refreshWireGuardState();
    // Passes on what the installation throws, after the installing flag is cleared.
    QCoro::Task<> _installWireGuard();
    void _setAuthStatus(const QString &text);
    void _toast(const QString &text);
    static QCoro::Task<> _authLog(QString message);

    // OperationHost: the screen's own toasts; there is no tunnel state on this screen.
    void toast(const QString &text) override { _toast(text); }
    QCoro::Task<> refreshTunnelState() override { co_return; }

signals:
    void busyChanged();
    void authStatusChanged();
    void challengeChanged();
    void buttonsChanged();
    void wireGuardChanged();

private:
    // Runs a flow's steps with the busy state held; what they throw is logged under
    // `logPrefix` and shown with authUserMessage and `fallback`.
    QCoro::Task<> _busyFlow(QString logPrefix, QString fallback, QCoro::Task<> steps);
    QCoro::Task<> _startChallengeSteps(QString email);
    QCoro::Task<> _verifyChallengeSteps(QString email, QString code);
    QCoro::Task<> _submitLegacySteps(bool register_, QString email, QString password);
    // The result line of a sign-in request, then its failure message or the completion.
    QCoro::Task<> _finishSignIn(QString logPrefix, QString fallback, ApiResult<Session> result);
    // Status line and toast.
    void _fail(const QString &message);
    void _setBusy(bool busy);
    void _setWireGuardState(WireGuardInstallState state);
    void _setInstallingWireGuard(bool installing);
    void _startFlow(QString name, std::function<QCoro::Task<>()> flow);

    OnAuthenticated _onAuthenticated;
    AppEnvironment _environment;
    const CorlixApi _api{};
    const DeviceIdStore _deviceIdStore{};
    ToastQueue _toasts;
    bool _busy = false;
    std::optional<QString> _authStatus;
    std::optional<QString> _challengeEmail;
    bool _challengeStarted = false;
    std::optional<WireGuardInstallState> _wireGuardState;
    bool _installingWireGuard = false;
};

}  // namespace vantrel
