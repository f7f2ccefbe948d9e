/*
 * Keeps the shell's contact facts, the e-mail confirmation flags and the bound phone with its
 * verification, starting from the session. Each service request runs inside whileBusy under its
 * own busy flag, then passes its error to SessionInvalidation's reactToApiError before any answer
 * is read. The two status refreshes share _statusAnswer for that check and for failure reporting,
 * while phone start and verify parse their own answers. Messages go to a status text and, for
 * phone requests or user-started refreshes, a toast.
 */
#include "app/account/contacts_state.h"

#include "app/api/auth_messages.h"

#include <QPointer>

#include <type_traits>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

// Runs `steps` with a busy flag raised. The flag goes down at the end while the shell is
// still shown, also when the steps throw; what they threw is then passed on.
template <typename T>
QCoro::Task<T> whileBusy(QPointer<ContactsState> self, ShellContext *context, void (ContactsState::*setBusy)(const bool &),
                         QCoro::Task<T> steps) {
    (self.data()->*setBusy)(true);
    // Caught holds the value or the exception, so the flag is lowered before any rethrow.
    Caught<T> done = co_await catching(std::move(steps));
    // The flag is touched only while the object exists and the shell is alive.
    if (self && context->alive()) (self.data()->*setBusy)(false);
    if (!done) std::rethrow_exception(done.error);
    // Void tasks return nothing; otherwise the value is moved out of Caught.
    if constexpr (!std::is_void_v<T>) co_return std::move(*done.value);
}

QString phoneStartMessage(const PhoneStartAnswer &answer) {
    // Verification wins over delivery: phoneVerified with "failed" still says the phone is
    // confirmed.
    if (answer.phoneVerified) return u"Телефон уже подтверждён."_s;
    if (answer.deliveryStatus == u"sent"_s) return u"SMS-код отправлен."_s;
    if (answer.deliveryStatus == u"failed"_s) return u"SMS не отправилось. Проверь настройки SMS-провайдера."_s;
    return u"Телефон подготовлен. Реальная отправка включится после подключения SMS-провайдера."_s;
}

QString phoneVerifyFailure(const QString &status, const std::optional<QString> &error) {
    // Known statuses win over the service's error text, which is used only for others, else the
    // default.
    if (status == u"expired"_s) return u"SMS-код истёк. Запроси новый код."_s;
    if (status == u"invalid_code"_s) return u"Неверный SMS-код."_s;
    return error.value_or(u"Не удалось подтвердить телефон."_s);
}

}  // namespace

ContactsState::ContactsState(ShellContext &context, SessionInvalidation &invalidation, QObject *parent)
    : QObject(parent), _context(context), _invalidation(invalidation), _phone(context.session.phone) {
    _setEmailVerified(context.session.emailVerified);
    _setEmailConfirmationRequired(context.session.emailConfirmationRequired);
    _setPhoneVerified(context.session.phoneVerified);
}

void ContactsState::openPhoneBinding() {
    // Two separate operations: the dialog opens without waiting for the interactive refresh.
    startUserOperation(_context, this, {u"_refreshPhoneStatus"_s, u"Ошибка: "_s, {}},
                       [this](OwnerGuard) { return _refreshPhoneStatus(true); });
    startUserOperation(_context, this, {u"_showPhoneBindingDialog"_s, u"Ошибка: "_s, {}},
                       [this](OwnerGuard) { return _showPhoneBindingDialog(); });
}

void ContactsState::refreshEmailStatus() {
    startUserOperation(_context, this, {u"_refreshEmailStatus"_s, u"Ошибка: "_s, {}},
                       [this](OwnerGuard) { return _refreshEmailStatus(true); });
}

QCoro::Task<> ContactsState::_showPhoneBindingDialog() {
    // The developer session gets no dialog.
    if (_developerSession()) co_return;
    co_await _phoneDialog.showUntilClosed(_phone);
}

void ContactsState::_setPhone(std::optional<QString> phone) {
    if (_phone == phone) return;
    _phone = std::move(phone);
    emit phoneChanged();
}

void ContactsState::_reportPhone(const QString &message, bool toast) {
    _setPhoneStatusText(message);
    if (toast) _context.toast(message);
}

QCoro::Task<std::optional<PhoneStartAnswer>> ContactsState::_startPhoneConfirmation(QString phone) {
    // A second start during a phone request returns none and leaves the status text as it is.
    if (_phoneBusy) co_return std::nullopt;
    _setPhoneStatusText(u"Готовим SMS-код..."_s);
    auto answer =
        co_await whileBusy(QPointer<ContactsState>(this), &_context, &ContactsState::_setPhoneBusy, _startPhoneSteps(std::move(phone)));
    co_return answer;
}

QCoro::Task<std::optional<PhoneStartAnswer>> ContactsState::_startPhoneSteps(QString phone) {
    QPointer<ContactsState> self(this);
    const CorlixApi api = _context.api;
    const ApiResult<Json> result = co_await api.startPhoneConfirmation(_context.session.accessToken, phone);
    // With the object or the shell gone, nothing is reported and none is returned.
    if (!self || !_context.alive()) co_return std::nullopt;
    // interactive is passed true, so an invalid session is treated as user-started; once handled,
    // the flow ends with none.
    const bool invalid = co_await _invalidation.reactToApiError(result.error, u"phone_confirmation_start"_s, true);
    if (invalid || !self) co_return std::nullopt;
    if (!result.ok || !result.data) {
        const QString fallback = u"Не удалось отправить SMS."_s;
        _reportPhone(authUserMessage(result.error.value_or(fallback), fallback), true);
        co_return std::nullopt;
    }
    const PhoneStartAnswer answer = PhoneStartAnswer::fromJson(*result.data);
    // If the answer carries no phone, the number that was sent is kept.
    _setPhone(answer.phone.value_or(phone));
    _setPhoneVerified(answer.phoneVerified);
    _reportPhone(phoneStartMessage(answer), true);
    co_return answer;
}

QCoro::Task<bool> ContactsState::_verifyPhoneConfirmation(QString phone, QString code) {
    if (_phoneBusy) co_return false;
    _setPhoneStatusText(u"Проверяем SMS-код..."_s);
    const bool verified = co_await whileBusy(QPointer<ContactsState>(this), &_context, &ContactsState::_setPhoneBusy,
                                             _verifyPhoneSteps(std::move(phone), std::move(code)));
    co_return verified;
}

QCoro::Task<bool> ContactsState::_verifyPhoneSteps(QString phone, QString code) {
    QPointer<ContactsState> self(this);
    const CorlixApi api = _context.api;
    const ApiResult<Json> result = co_await api.verifyPhoneConfirmation(_context.session.accessToken, code, phone);
    // Checked before the invalid-session reaction, so a closed shell gets no such reaction.
    if (!self || !_context.alive()) co_return false;
    const bool invalid = co_await _invalidation.reactToApiError(result.error, u"phone_confirmation_verify"_s, true);
    if (invalid || !self) co_return false;
    const std::optional<PhoneVerifyAnswer> answer =
        result.ok && result.data ? std::optional(PhoneVerifyAnswer::fromJson(*result.data)) : std::nullopt;
    // A failed request and an answer with ok false share this path: status "expired" reports
    // expiry whatever the error, a request without data uses the error text or the default.
    if (!answer || !answer->ok) {
        _reportPhone(phoneVerifyFailure(answer ? answer->status : QString(), result.error), true);
        co_return false;
    }
    _setPhone(answer->phone.value_or(phone));
    // Set on ok alone; PhoneVerifyAnswer reads no verified flag.
    _setPhoneVerified(true);
    _reportPhone(u"Телефон подтверждён."_s, true);
    co_return true;
}

QCoro::Task<> ContactsState::_refreshPhoneStatus(bool interactive) {
    // Also skipped while a phone start or verify runs, since they share _phoneBusy.
    if (_developerSession() || _phoneBusy) co_return;
    co_await whileBusy(QPointer<ContactsState>(this), &_context, &ContactsState::_setPhoneBusy, _refreshPhoneSteps(interactive));
}

QCoro::Task<std::optional<Json>> ContactsState::_statusAnswer(ApiResult<Json> result, StatusRequest request) {
    QPointer<ContactsState> self(this);
    // When the shell is gone no invalid-session reaction happens.
    if (!_context.alive()) co_return std::nullopt;
    const bool invalid = co_await _invalidation.reactToApiError(result.error, request.source, request.interactive);
    if (invalid || !self) co_return std::nullopt;
    if (result.ok && result.data) co_return result.data;
    // A failed request without error text reports request.failureText.
    request.report(result.error.value_or(request.failureText));
    co_return std::nullopt;
}

QCoro::Task<> ContactsState::_refreshPhoneSteps(bool interactive) {
    QPointer<ContactsState> self(this);
    const CorlixApi api = _context.api;
    ApiResult<Json> result = co_await api.fetchPhoneStatus(_context.session.accessToken);
    if (!self) co_return;
    // Background refreshes still set the status text; only the toast depends on interactive.
    const auto report = [this, interactive](const QString &message) { _reportPhone(message, interactive); };
    StatusRequest request{u"phone_status"_s, interactive, u"Не удалось проверить статус телефона."_s, report};
    const std::optional<Json> answer = co_await _statusAnswer(std::move(result), std::move(request));
    if (!answer || !self) co_return;
    const PhoneStatusAnswer status = PhoneStatusAnswer::fromJson(*answer);
    // A status without a phone clears the stored one, unlike start and verify, which keep the sent
    // number.
    _setPhone(status.phone);
    _setPhoneVerified(status.phoneVerified);
    report(status.phoneVerified ? u"Телефон подтверждён."_s : u"Телефон пока не подтверждён."_s);
}

QCoro::Task<> ContactsState::_refreshEmailStatus(bool interactive) {
    // Its own busy flag, so an e-mail refresh can run beside a phone request.
    if (_developerSession() || _emailStatusBusy) co_return;
    co_await whileBusy(QPointer<ContactsState>(this), &_context, &ContactsState::_setEmailStatusBusy, _refreshEmailSteps(interactive));
}

QCoro::Task<> ContactsState::_refreshEmailSteps(bool interactive) {
    QPointer<ContactsState> self(this);
    const CorlixApi api = _context.api;
    ApiResult<Json> result = co_await api.fetchEmailStatus(_context.session.accessToken);
    if (!self) co_return;
    const auto report = [this, interactive](const QString &message) {
        _setEmailStatusText(message);
        if (interactive) _context.toast(message);
    };
    StatusRequest request{u"email_status"_s, interactive, u"Не удалось проверить статус почты."_s, report};
    const std::optional<Json> answer = co_await _statusAnswer(std::move(result), std::move(request));
    if (!answer || !self) co_return;
    const EmailStatusAnswer status = EmailStatusAnswer::fromJson(*answer);
    _setEmailVerified(status.emailVerified);
    _setEmailConfirmationRequired(status.emailConfirmationRequired);
    // Reported even when nothing changed, e.g. "Почта пока не подтверждена." on each refresh.
    report(status.emailVerified ? u"Почта подтверждена."_s : u"Почта пока не подтверждена."_s);
}

}  // namespace vantrel
