/*
 * Recognises invalid-session API errors by their text and turns each one into either a log note or
 * a single guarded sign-out. reactToApiError picks the path from userStarted.
 * _handleInvalidSession sets a flag so that concurrent callers return at once. _signOut logs, runs
 * the registered stop steps and clears the pending VPN action store. It runs the screen steps and
 * the toast only while the context is alive, then calls the logout callback.
 */
#include "app/account/session_invalidation.h"

#include "app/foundation/client_log.h"

#include <QPointer>
#include <QRegularExpression>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxReasonLength = 180;

bool containsAny(const QString &text, std::initializer_list<QStringView> words) {
    for (const QStringView word : words) {
        if (text.contains(word)) return true;
    }
    return false;
}

}  // namespace

bool vantrelIsInvalidSessionMessage(const std::optional<QString> &text) {
    const QString lower = text.value_or(QString()).toLower();
    if (lower.isEmpty()) return false;
    // Both lists must match: "401 invalid token" passes, a bare "token expired" fails the first
    // list, and "unauthorized" alone passes both.
    if (!containsAny(lower, {u"401", u"unauthorized", u"not authenticated"})) return false;
    return containsAny(lower, {u"некорректный токен", u"invalid token", u"bad token", u"token", u"unauthorized", u"not authenticated"});
}

QString _safeSessionInvalidationReason(const std::optional<QString> &text) {
    static const QRegularExpression whiteSpace(u"\\s+"_s);
    // Example: "  401\n bad   token " folds to "401 bad token"; longer text keeps its first 180
    // characters plus "...".
    const QString folded = text.value_or(QString()).replace(whiteSpace, u" "_s).trimmed();
    if (folded.isEmpty()) return u"empty"_s;
    if (folded.size() > kMaxReasonLength) return folded.left(kMaxReasonLength) + u"..."_s;
    return folded;
}

SessionInvalidation::SessionInvalidation(ShellContext &context, std::function<QCoro::Task<>()> logout, QObject *parent)
    : QObject(parent), _context(context), _logout(std::move(logout)) {}

QCoro::Task<> SessionInvalidation::_noteInvalidSession(QString reason, QString source) {
    co_await appendCorlixClientLog(u"invalid session ignored source="_s + source + u" reason="_s + _safeSessionInvalidationReason(reason));
}

QCoro::Task<> SessionInvalidation::_handleInvalidSession(QString reason, QString source) {
    if (_handlingInvalidSession) co_return;
    _handlingInvalidSession = true;
    QPointer<SessionInvalidation> self(this);
    const Caught<void> signedOut = co_await catching(_signOut(std::move(reason), std::move(source)));
    // The flag is reset whether the sign-out succeeded or threw, unless the object is gone; the
    // error is rethrown only afterwards.
    if (self) _handlingInvalidSession = false;
    if (!signedOut) std::rethrow_exception(signedOut.error);
}

QCoro::Task<> SessionInvalidation::_signOut(QString reason, QString source) {
    QPointer<SessionInvalidation> self(this);
    co_await appendCorlixClientLog(u"invalid session detected source="_s + source + u" logout=true disconnectVpn=false reason="_s +
                                   _safeSessionInvalidationReason(reason));
    if (!self) co_return;
    // Stop steps run even when the shell is no longer alive; only the screen steps and the toast
    // depend on it.
    for (const auto &stop : _stopSteps) stop();
    const PendingVpnActionStore store = _context.pendingVpnActionStore;
    co_await store.clear();
    if (!self) co_return;
    if (_context.alive()) {
        for (const auto &reset : _screenSteps) reset();
        _context.toast(u"Сессия истекла. Войди снова."_s);
    }
    // The callback is copied into the coroutine so it stays callable even if this object is
    // destroyed during the await.
    const auto logout = _logout;
    if (logout) co_await logout();
}

QCoro::Task<bool> SessionInvalidation::reactToApiError(std::optional<QString> error, QString source, bool userStarted) {
    if (!vantrelIsInvalidSessionMessage(error)) co_return false;
    const QString reason = error.value_or(QString());
    if (userStarted) {
        co_await _handleInvalidSession(reason, std::move(source));
    } else {
        co_await _noteInvalidSession(reason, std::move(source));
    }
    co_return true;
}

}  // namespace vantrel
