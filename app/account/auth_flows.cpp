// The sign-in screen's flows: a code by e-mail, signing in with it, e-mail and password,
// taking the tunnel down before each request, and handing the session on.

#include "app/account/account_answers.h"
#include "app/account/auth_page_state.h"
#include "app/api/auth_messages.h"
#include "app/foundation/client_log.h"
#include "app/foundation/stack_trace.h"
#include "app/state/device_id_store.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// Accepts any non-empty text containing '@': "a@" passes, "user.example" is refused with a toast
// before any request.
bool looksLikeEmail(const QString &email) {
    return !email.isEmpty() && email.contains(u'@');
}

// The log form of a caught error: errorText followed by " stack=" and the stack line, so each
// failure line in the auth log carries both.
QString failureText(const std::exception_ptr &error) {
    return errorText(error) + u" stack="_s + stackTraceLine();
}

// A disconnect through a backend made for it.
QCoro::Task<VpnBackendResult> disconnectWith(std::function<std::unique_ptr<VpnBackend>()> createBackend) {
    // The backend exists only for this task: made here, held across the disconnect, destroyed when
    // the task returns.
    const std::unique_ptr<VpnBackend> backend = createBackend();
    const VpnBackendResult result = co_await backend->disconnect();
    co_return result;
}

}  // namespace

// "sent" wins over readiness; "failed" or not ready gives the unavailable text; anything else
// needs ready, e.g. ("", true) says the code is prepared while ("", false) says e-mail is
// unavailable.
QString _challengeDeliveryMessage(const QString &status, bool ready) {
    if (status == u"sent"_s) return u"Код отправлен на email."_s;
    if (status == u"failed"_s || !ready) return u"Email сейчас недоступен. Попробуй позже или войди по паролю."_s;
    return u"Код подготовлен. Проверь email."_s;
}

QCoro::Task<> AuthPageState::_busyFlow(QString logPrefix, QString fallback, QCoro::Task<> steps) {
    // self is checked after each await because the screen can be destroyed while the steps run;
    // _authLog is static, so logging needs no check.
    QPointer<AuthPageState> self(this);
    _setBusy(true);
    // Only thrown errors arrive here; failures the steps report themselves have already called
    // _fail and end normally.
    const Caught<void> done = co_await catching(std::move(steps));
    if (!done) {
        co_await _authLog(logPrefix + u" exception="_s + failureText(done.error));
        if (self) _fail(authUserMessage(errorText(done.error), fallback));
    }
    // Busy is lowered on success and on failure alike, provided the object still exists.
    if (self) _setBusy(false);
}

QCoro::Task<> AuthPageState::_startChallenge() {
    // Checked before validation so a second tap during a request neither toasts nor starts
    // anything.
    if (_busy) co_return;
    const QString email = _codeEmail.trimmed();
    if (!looksLikeEmail(email)) {
        _toast(u"Введи корректный email."_s);
        co_return;
    }
    co_await _busyFlow(u"challenge start"_s, u"Не удалось отправить код."_s, _startChallengeSteps(email));
}

QCoro::Task<> AuthPageState::_startChallengeSteps(QString email) {
    QPointer<AuthPageState> self(this);
    co_await _authLog(u"challenge start method=email_code"_s);
    const bool ready = co_await _prepareNetworkForAuth(u"email_challenge_start"_s);
    // False means preparation already reported its failure or the screen is gone, so nothing more
    // is shown.
    if (!ready || !self) co_return;
    _setAuthStatus(u"Отправляем код..."_s);
    // The API is copied into the frame before the await, so the request reads no member of this
    // object while suspended.
    const CorlixApi api = _api;
    const ApiResult<Json> result = co_await api.startAuthChallenge(email);
    co_await _authLog(u"challenge start result ok="_s + logFlag(result.ok) + u" msg="_s + result.error.value_or(QString()));
    if (!self) co_return;
    // An ok result without data is treated as a failure too.
    if (!result.ok || !result.data) {
        const QString fallback = u"Не удалось отправить код."_s;
        _fail(authUserMessage(result.error.value_or(fallback), fallback));
        co_return;
    }
    const AuthChallengeAnswer answer = AuthChallengeAnswer::fromJson(*result.data, email);
    const QString message = _challengeDeliveryMessage(answer.deliveryStatus, answer.deliveryReady);
    _setAuthStatus(message);
    _challengeEmail = answer.email;
    // The code step opens only when delivery is ready and not "failed": ("", ready) opens it,
    // ("failed", ready) does not.
    _challengeStarted = answer.deliveryReady && answer.deliveryStatus != u"failed"_s;
    // The field now shows the address the service used, and the code field is cleared for the new
    // code.
    setCodeEmail(answer.email);
    setCode(QString());
    emit challengeChanged();
    emit buttonsChanged();
    _toast(message);
}

QCoro::Task<> AuthPageState::_verifyChallenge() {
    if (_busy) co_return;
    // Once a code was requested, its address wins over whatever is now typed in the e-mail field.
    const QString email = _challengeEmail.value_or(_codeEmail).trimmed();
    const QString code = _code.trimmed();
    if (email.isEmpty()) {
        _toast(u"Введи email."_s);
        co_return;
    }
    if (code.isEmpty()) {
        _toast(u"Введи код."_s);
        co_return;
    }
    co_await _busyFlow(u"challenge verify"_s, u"Ошибка входа."_s, _verifyChallengeSteps(email, code));
}

QCoro::Task<> AuthPageState::_verifyChallengeSteps(QString email, QString code) {
    QPointer<AuthPageState> self(this);
    co_await _authLog(u"challenge verify method=email_code"_s);
    const bool ready = co_await _prepareNetworkForAuth(u"email_challenge_verify"_s);
    if (!ready || !self) co_return;
    // A missing device id doesn't stop sign-in; the request goes with none.
    const std::optional<QString> deviceUid = co_await _deviceIdForAuth();
    if (!self) co_return;
    _setAuthStatus(u"Проверяем код..."_s);
    VerifyAuthChallengeRequest request;
    request.code = code;
    request.deviceName = vantrelClientDeviceName();
    request.deviceUid = deviceUid;
    request.email = email;
    const CorlixApi api = _api;
    ApiResult<Session> result = co_await api.verifyAuthChallenge(std::move(request));
    // If the screen is gone the session result is dropped without logging.
    if (self) co_await _finishSignIn(u"challenge verify"_s, u"Не удалось войти по коду."_s, std::move(result));
}

QCoro::Task<> AuthPageState::_submitLegacy(bool register_) {
    if (_busy) co_return;
    const QString email = _passwordEmail.trimmed();
    const QString password = _password;
    if (!looksLikeEmail(email)) {
        _toast(u"Введи корректный email."_s);
        co_return;
    }
    // At least six characters: size 5 is refused, 6 accepted; the password is not trimmed, so
    // spaces count.
    if (password.size() <= 5) {
        _toast(u"Пароль минимум 6 символов."_s);
        co_return;
    }
    co_await _busyFlow(u"legacy auth"_s, u"Ошибка входа."_s, _submitLegacySteps(register_, email, password));
}

QCoro::Task<> AuthPageState::_submitLegacySteps(bool register_, QString email, QString password) {
    QPointer<AuthPageState> self(this);
    _setAuthStatus(register_ ? u"Создаём аккаунт и сразу войдём в приложение..."_s : u"Входим в аккаунт..."_s);
    // The line logs the e-mail but never the password.
    co_await _authLog(u"legacy auth action="_s + (register_ ? u"register"_s : u"login"_s) + u" email="_s + email);
    const bool ready = co_await _prepareNetworkForAuth(register_ ? u"legacy_register"_s : u"legacy_login"_s);
    if (!ready || !self) co_return;
    _setAuthStatus(register_ ? u"Регистрируем аккаунт..."_s : u"Проверяем данные..."_s);
    const CorlixApi api = _api;
    ApiResult<Session> result;
    if (register_) {
        result = co_await api.registerAccount(email, password);
    } else {
        result = co_await api.login(email, password);
    }
    if (self) co_await _finishSignIn(u"legacy auth"_s, u"Ошибка авторизации."_s, std::move(result));
}

QCoro::Task<> AuthPageState::_finishSignIn(QString logPrefix, QString fallback, ApiResult<Session> result) {
    QPointer<AuthPageState> self(this);
    co_await _authLog(logPrefix + u" result ok="_s + logFlag(result.ok) + u" msg="_s + result.error.value_or(QString()));
    if (!self) co_return;
    if (!result.ok || !result.data) {
        _fail(authUserMessage(result.error.value_or(fallback), fallback));
        co_return;
    }
    co_await _completeAuth(*result.data);
}

QCoro::Task<bool> AuthPageState::_prepareNetworkForAuth(QString source) {
    QPointer<AuthPageState> self(this);
    // Copied before the first await so the disconnect and the sleep don't read members of a screen
    // that may be gone.
    const auto createBackend = _environment.createVpnBackend;
    const std::shared_ptr<ScreenClock> clock = _environment.clock;
    _setAuthStatus(u"Готовим сеть..."_s);
    // A thrown disconnect is only logged and sign-in proceeds with true; only a disconnect that
    // reports not ok stops it.
    const Caught<VpnBackendResult> result = co_await catching(disconnectWith(createBackend));
    if (!result) {
        co_await _authLog(u"disconnect before "_s + source + u" exception="_s + failureText(result.error));
        co_return true;
    }
    co_await _authLog(u"disconnect before "_s + source + u" ok="_s + logFlag(result.value->ok) + u" msg="_s +
                      result.value->message.value_or(QString()));
    if (!self) co_return false;
    if (!result.value->ok) {
        _fail(result.value->message.value_or(u"Не удалось подготовить сеть для входа."_s));
        co_return false;
    }
    // After a successful disconnect, waits kNetworkSettle (700 ms) before the caller sends its
    // request.
    co_await clock->sleep(kNetworkSettle);
    co_return true;
}

QCoro::Task<std::optional<QString>> AuthPageState::_deviceIdForAuth() {
    const DeviceIdStore store = _deviceIdStore;
    // A failure to read or create the id is logged and becomes none rather than failing sign-in.
    const Caught<QString> deviceId = co_await catching(store.getOrCreate());
    if (deviceId) co_return deviceId.value;
    co_await _authLog(u"device id for auth exception="_s + failureText(deviceId.error));
    co_return std::nullopt;
}

QCoro::Task<> AuthPageState::_completeAuth(Session session) {
    QPointer<AuthPageState> self(this);
    co_await _authLog(u"auth config warmup deferred until home screen"_s);
    if (!self) co_return;
    _setAuthStatus(u"Открываем Vantrel..."_s);
    // The callback is copied to a local so the call doesn't depend on this object staying alive.
    const OnAuthenticated onAuthenticated = _onAuthenticated;
    const Caught<void> done = co_await catching(onAuthenticated(std::move(session)));
    // On success only a static log line follows, so nothing reads this object after the callback.
    if (done) {
        co_await _authLog(u"onAuthSuccess ok=true"_s);
        co_return;
    }
    co_await _authLog(u"onAuthSuccess exception="_s + failureText(done.error));
    // Reached only when the callback threw, after the service had already accepted the sign-in.
    if (self) {
        _fail(
            u"Вход прошёл, но не удалось сохранить сессию на этом ПК. Попробуй запустить Vantrel от имени администратора или переустановить."_s);
    }
}

}  // namespace vantrel
