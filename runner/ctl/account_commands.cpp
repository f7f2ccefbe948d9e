#include "runner/ctl/account_commands.h"

#include "app/account/auth_page_state.h"
#include "app/api/corlix_api.h"
#include "app/state/session_store.h"

#include <QJsonObject>
#include <QTextStream>

#include <optional>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;

// Passwords and codes come on standard input, never on the command line where every user
// sees them.
QString passwordFromInput() {
    QTextStream input(stdin);
    return input.readLine();
}

// The sign-in screen's own state and flows, without a window: a script signs in exactly as
// the screen does (input checks, the tunnel taken down first, the same log lines). The
// session is stored as the app's root stores it.
class SignInScreen {
public:
    SignInScreen(Output &out, QString email)
        : _out(out), _state([this](Session session) { return _keep(std::move(session)); }, AppEnvironment{}) {
        QObject::connect(_state.toasts(), &ToastQueue::textChanged, [this] {
            if (!_state.toasts()->text().isEmpty()) _lastToast = _state.toasts()->text();
        });
        _fields.insert(u"email"_s, email);
    }

    AuthPageState &state() { return _state; }
    bool signedIn() const { return _signedIn; }
    void note(const QString &key, const QString &value) { _fields.insert(key, value); }

    // The outcome for the caller: what the screen showed last when it failed.
    int finish(bool succeeded) const {
        if (succeeded) return _out.done(_fields);
        const QString shown = _state.authStatus().isEmpty() ? _lastToast : _state.authStatus();
        return _out.fail(Exit::Failed, shown.isEmpty() ? u"failed"_s : shown, _fields);
    }

private:
    QCoro::Task<> _keep(Session session) {
        SessionStore store;
        co_await store.write(session);
        _out.say(u"signed in as %1 through %2"_s.arg(session.email, session.apiBaseUrl));
        _fields.insert(u"apiBaseUrl"_s, session.apiBaseUrl);
        _signedIn = true;
    }

    Output &_out;
    AuthPageState _state;
    QJsonObject _fields;
    QString _lastToast;
    bool _signedIn = false;
};

QCoro::Task<int> passwordFlow(CtlArguments arguments, Output &out, bool register_) {
    const std::optional<QString> email = arguments.value(u"--email"_s);
    if (!email) co_return out.usage(u"--email ADDRESS is required"_s);
    SignInScreen screen(out, *email);
    screen.state().setTabIndex(1);
    screen.state().setPasswordEmail(*email);
    screen.state().setPassword(passwordFromInput());
    co_await screen.state()._submitLegacy(register_);
    co_return screen.finish(screen.signedIn());
}

}  // namespace

QCoro::Task<int> registerAccount(CtlArguments arguments, Output &out) {
    const int exitCode = co_await passwordFlow(std::move(arguments), out, true);
    co_return exitCode;
}

QCoro::Task<int> signIn(CtlArguments arguments, Output &out) {
    const int exitCode = co_await passwordFlow(std::move(arguments), out, false);
    co_return exitCode;
}

QCoro::Task<int> requestCode(CtlArguments arguments, Output &out) {
    const std::optional<QString> email = arguments.value(u"--email"_s);
    if (!email) co_return out.usage(u"--email ADDRESS is required"_s);
    SignInScreen screen(out, *email);
    screen.state().setCodeEmail(*email);
    co_await screen.state()._startChallenge();
    if (screen.state().challengeStarted()) {
        out.say(screen.state().authStatus());
        screen.note(u"message"_s, screen.state().authStatus());
    }
    co_return screen.finish(screen.state().challengeStarted());
}

QCoro::Task<int> verifyCode(CtlArguments arguments, Output &out) {
    const std::optional<QString> email = arguments.value(u"--email"_s);
    if (!email) co_return out.usage(u"--email ADDRESS is required"_s);
    SignInScreen screen(out, *email);
    screen.state().setCodeEmail(*email);
    screen.state().setCode(passwordFromInput());
    co_await screen.state()._verifyChallenge();
    co_return screen.finish(screen.signedIn());
}

}  // namespace vantrel::ctl
