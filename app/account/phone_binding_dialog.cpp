/*
 * Drives phone binding in two steps. Before the code step, a submit asks ContactsState to start
 * confirmation for the typed number; in the code step, a submit sends the code for verification.
 * showUntilClosed resets the fields and then suspends until close emits closed, so every path that
 * ends the flow goes through close. Submissions run as user operations on the host.
 */
#include "app/account/phone_binding_dialog.h"

#include "app/account/contacts_state.h"

#include <QCoroSignal>
#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

PhoneBindingDialog::PhoneBindingDialog(ContactsState &contacts, OperationHost &host) : _contacts(contacts), _host(host) {}

QString PhoneBindingDialog::mainButtonText() const {
    return _codeStep ? u"Подтвердить"_s : u"Получить код"_s;
}

QCoro::Task<> PhoneBindingDialog::showUntilClosed(std::optional<QString> phone) {
    // Closing first lets an earlier caller that is still awaiting closed resume before the dialog
    // is reused for a new number.
    close();
    _phoneToVerify = phone;
    _setCodeStep(false);
    setPhone(phone.value_or(QString()));
    setCode(QString());
    _open = true;
    emit openChanged();
    co_await qCoro(this, &PhoneBindingDialog::closed);
}

void PhoneBindingDialog::submit() {
    startUserOperation(_host, this, {u"phone binding dialog"_s, u"Ошибка: "_s, {}}, [this](OwnerGuard) { return _submit(); });
}

void PhoneBindingDialog::close() {
    if (!_open) return;
    _open = false;
    setPhone(QString());
    setCode(QString());
    emit openChanged();
    emit closed();
}

QCoro::Task<> PhoneBindingDialog::_submit() {
    if (!_open) co_return;
    QPointer<PhoneBindingDialog> self(this);
    if (_codeStep) {
        // Verifies against the number the server echoed, or the one typed at the start; the live
        // phone field is used only when neither is known.
        const bool verified = co_await _contacts._verifyPhoneConfirmation(_phoneToVerify.value_or(_phone), _code);
        if (self && verified) close();
        co_return;
    }
    const QString typed = _phone;
    const std::optional<PhoneStartAnswer> answer = co_await _contacts._startPhoneConfirmation(typed);
    // The dialog may have been destroyed or closed while the request ran; a missing answer leaves
    // it in the number step.
    if (!self || !answer || !_open) co_return;
    _phoneToVerify = answer->phone.value_or(typed);
    setPhone(*_phoneToVerify);
    if (answer->phoneVerified) {
        close();
    } else if (answer->deliveryStatus == u"sent"_s) {
        _setCodeStep(true);
    }
}

void PhoneBindingDialog::_setCodeStep(bool codeStep) {
    if (_codeStep == codeStep) return;
    _codeStep = codeStep;
    emit codeStepChanged();
}

}  // namespace vantrel
