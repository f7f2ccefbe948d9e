// The sign-in screen's state: fields, busy state, status and toasts, what each tap and
// Enter starts, and the WireGuard card. The flows themselves are in auth_flows.cpp.

#include "app/account/auth_page_state.h"

#include "app/foundation/client_log.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

// _toasts is built from _environment.clock, which works because _environment is declared, and so
// initialized, before _toasts.
AuthPageState::AuthPageState(OnAuthenticated onAuthenticated, AppEnvironment environment, QObject *parent)
    : QObject(parent), _onAuthenticated(std::move(onAuthenticated)), _environment(std::move(environment)), _toasts(_environment.clock) {}

AuthPageState::~AuthPageState() {
    _toasts.stop();
}

QString AuthPageState::codeButtonText() const {
    if (_busy) return u"Подождите..."_s;
    // After a code was requested the same button verifies the code instead.
    return _challengeStarted ? u"Войти по коду"_s : u"Получить код"_s;
}

QString AuthPageState::passwordButtonText() const {
    return _busy ? u"Подождите..."_s : u"Войти по паролю"_s;
}

void AuthPageState::start() {
    refreshWireGuardState();
}

void AuthPageState::_startFlow(QString name, std::function<QCoro::Task<>()> flow) {
    // Every flow runs as a user operation with the "Ошибка входа: " prefix; the flow is moved into
    // the lambda that starts it.
    startUserOperation(*this, this, {std::move(name), u"Ошибка входа: "_s, {}}, [flow = std::move(flow)](OwnerGuard) { return flow(); });
}

void AuthPageState::submitCodeForm() {
    if (_challengeStarted) {
        _startFlow(u"_verifyChallenge"_s, [this] { return _verifyChallenge(); });
    } else {
        requestNewCode();
    }
}

void AuthPageState::requestNewCode() {
    _startFlow(u"_startChallenge"_s, [this] { return _startChallenge(); });
}

void AuthPageState::signInWithPassword() {
    _startFlow(u"_submitLegacy"_s, [this] { return _submitLegacy(false); });
}

void AuthPageState::createAccount() {
    _startFlow(u"_submitLegacy"_s, [this] { return _submitLegacy(true); });
}

void AuthPageState::enterInCodeEmail() {
    // Enter in the e-mail field asks for a code only in the first step; in the code step it does
    // nothing, so Enter never resends a code.
    if (!_busy && !_challengeStarted) requestNewCode();
}

void AuthPageState::enterInCode() {
    // Unlike the button, Enter here verifies even before a code was requested, then using the
    // typed e-mail.
    if (!_busy) _startFlow(u"_verifyChallenge"_s, [this] { return _verifyChallenge(); });
}

void AuthPageState::enterInPassword() {
    if (!_busy) signInWithPassword();
}

void AuthPageState::installWireGuard() {
    startUserOperation(*this, this, {u"_installWireGuard"_s, u"Ошибка: "_s, {}}, [this](OwnerGuard) { return _installWireGuard(); });
}

void AuthPageState::refreshWireGuardState() {
    // The caller doesn't wait; wireGuardMissing stays false until the probe answers.
    startDetached(u"_refreshWireGuardState"_s, _refreshWireGuardState());
}

QCoro::Task<> AuthPageState::_refreshWireGuardState() {
    QPointer<AuthPageState> self(this);
    const WireGuardInstallState state = co_await probeWireGuardInstall();
    // The state is set only if the screen survived the probe.
    if (self) _setWireGuardState(state);
}

QCoro::Task<> AuthPageState::_installWireGuard() {
    // A second install tap while one runs is ignored.
    if (_installingWireGuard) co_return;
    QPointer<AuthPageState> self(this);
    _setInstallingWireGuard(true);
    // Any error is held until the installing flag is cleared, then passed on to the operation that
    // started this.
    std::exception_ptr failure;
    try {
        co_await _authLog(u"wireguard install requested from auth"_s);
        const WireGuardInstallResult result = co_await installWireGuardForWindows();
        co_await _authLog(u"wireguard install auth ok="_s + logFlag(result.ok) + u" msg="_s + result.message);
        if (self) _toast(result.message);
        if (self) co_await _refreshWireGuardState();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) _setInstallingWireGuard(false);
    if (failure) std::rethrow_exception(failure);
}

void AuthPageState::_setAuthStatus(const QString &text) {
    if (_authStatus == text) return;
    _authStatus = text;
    emit authStatusChanged();
}

void AuthPageState::_toast(const QString &text) {
    _toasts.show(text);
}

// Failures show twice: in the status line, which stays, and as a toast.
void AuthPageState::_fail(const QString &message) {
    _setAuthStatus(message);
    _toast(message);
}

// Same file and line form as the transport's authentication log.
QCoro::Task<> AuthPageState::_authLog(QString message) {
    // Writes at once; the task finishes without suspending.
    appendStampedLogLine(kCorlixClientLogPath, message);
    co_return;
}

void AuthPageState::_setBusy(bool busy) {
    // No signal on the same value; busy also changes both button texts, hence buttonsChanged.
    if (_busy == busy) return;
    _busy = busy;
    emit busyChanged();
    emit buttonsChanged();
}

void AuthPageState::_setWireGuardState(WireGuardInstallState state) {
    _wireGuardState = state;
    emit wireGuardChanged();
}

void AuthPageState::_setInstallingWireGuard(bool installing) {
    if (_installingWireGuard == installing) return;
    _installingWireGuard = installing;
    emit wireGuardChanged();
}

}  // namespace vantrel
