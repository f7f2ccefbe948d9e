#pragma once
// How the signed-in shell reacts when the service no longer accepts the stored session. The
// error text of an API result tells (vantrelIsInvalidSessionMessage); a request the user
// started then signs the user out (_handleInvalidSession), background work only notes it in
// the client log (_noteInvalidSession). A running tunnel is left up either way.
//
// Concerns that keep timers, polling or a busy state say what a sign-out stops: a stop step
// runs at once (timers, polling), a screen step only while the shell is still on screen
// (busy flags). The shell wires them when it builds its concerns.

#include "app/shell/shell_context.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

// True for a 401 whose text mentions a token, and for any text that says unauthorized or
// not authenticated.
bool vantrelIsInvalidSessionMessage(const std::optional<QString> &text);

// The reason as the log shows it: white space runs folded, "empty" for nothing, at most 180
// characters followed by "...".
QString _safeSessionInvalidationReason(const std::optional<QString> &text);

class SessionInvalidation : public QObject {
    Q_OBJECT

public:
    SessionInvalidation(ShellContext &context, std::function<QCoro::Task<>()> logout, QObject *parent = nullptr);

    void addStopStep(std::function<void()> step) { _stopSteps.append(std::move(step)); }
    void addScreenStep(std::function<void()> step) { _screenSteps.append(std::move(step)); }

    bool handlingInvalidSession() const { return _handlingInvalidSession; }

    // Signs the user out once, however many requests find the session invalid together.
    // What the sign-out throws is passed on.
    QCoro::Task<> _handleInvalidSession(QString reason, QString source);
    QCoro::Task<> _noteInvalidSession(QString reason, QString source);

    // The reactions for an API error text: nothing unless it shows an invalid session; then a
    // sign-out when the user started the request, a note otherwise. True when it was one.
    QCoro::Task<bool> reactToApiError(std::optional<QString> error, QString source, bool userStarted);

private:
    // Everything of a sign-out but the guard against a second one running.
    QCoro::Task<> _signOut(QString reason, QString source);

    ShellContext &_context;
    std::function<QCoro::Task<>()> _logout;
    QList<std::function<void()>> _stopSteps;
    QList<std::function<void()>> _screenSteps;
    bool _handlingInvalidSession = false;
};

}  // namespace vantrel
