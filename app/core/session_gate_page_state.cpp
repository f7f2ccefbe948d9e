/*
 * Holds the gate page's busy flag, which blocks both continue and switch account once either has
 * begun. Continuing sets the flag for good and hands off to the bootstrap. Switching account
 * awaits the sign-out and clears the flag afterwards, even when the sign-out throws. busyChanged
 * also notifies continued and continueText.
 */
#include "app/core/session_gate_page_state.h"

#include "app/foundation/operation.h"

#include <QPointer>

namespace vantrel {

using namespace Qt::StringLiterals;

SessionGatePageState::SessionGatePageState(QString email, std::function<QCoro::Task<>()> signOut, std::function<void()> onContinue,
                                           QObject *parent)
    : QObject(parent), _email(std::move(email)), _signOut(std::move(signOut)), _onContinue(std::move(onContinue)) {}

QString SessionGatePageState::continueText() const {
    // E.g. the email a@b gives "Продолжить как a@b"; while busy the waiting text is shown instead.
    return _busy ? u"Подождите…"_s : u"Продолжить как "_s + _email;
}

void SessionGatePageState::_continue() {
    if (_busy) return;
    // Set before _setBusy, so the single busyChanged also reports continued; busy is never cleared
    // on this path.
    _continued = true;
    _setBusy(true);
    if (_onContinue) _onContinue();
}

void SessionGatePageState::switchAccount() {
    startDetached(u"_switchAccount"_s, _switchAccount());
}

QCoro::Task<> SessionGatePageState::_switchAccount() {
    if (_busy) co_return;
    _setBusy(true);
    QPointer<SessionGatePageState> self(this);
    // The copy keeps the sign-out function alive if the page is destroyed while it runs.
    const auto signOut = _signOut;
    std::exception_ptr failure;
    try {
        co_await signOut();
    } catch (...) {
        failure = std::current_exception();
    }
    // self is null if the page was destroyed during the sign-out; the failure is still rethrown.
    if (self) self->_setBusy(false);
    if (failure) std::rethrow_exception(failure);
}

void SessionGatePageState::_setBusy(bool busy) {
    if (_busy == busy) return;
    _busy = busy;
    emit busyChanged();
}

}  // namespace vantrel
