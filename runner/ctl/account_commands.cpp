#include "runner/ctl/account_commands.h"
#include "runner/ctl/ctl_arguments.h"

#include "app/account/auth_page_state.h"
#include "app/api/corlix_api.h"
#include "app/state/session_store.h"

#include <QTextStream>

#include <cstdio>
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
    SignInScreen() : _state([this](Session session) { return _keep(std::move(session)); }, AppEnvironment{}) {
        QObject::connect(_state.toasts(), &ToastQueue::textChanged, [this] {
            if (!_state.toasts()->text().isEmpty()) _lastToast = _state.toasts()->text();
        });
    }

    AuthPageState &state() { return _state; }
    bool signedIn() const { return _signedIn; }

    // The outcome for the caller: what the screen showed last when it failed.
    int finish(bool succeeded) const {
        if (succeeded) return 0;
        const QString shown = _state.authStatus().isEmpty() ? _lastToast : _state.authStatus();
        return failed(shown.isEmpty() ? u"failed"_s : shown);
    }

private:
    QCoro::Task<> _keep(Session session) {
        SessionStore store;
        co_await store.write(session);
        std::printf("signed in as %s through %s\n", session.email.toUtf8().constData(), session.apiBaseUrl.toUtf8().constData());
        _signedIn = true;
    }

    AuthPageState _state;
    QString _lastToast;
    bool _signedIn = false;
};

QCoro::Task<int> passwordFlow(QStringList arguments, bool register_, QString usage) {
    const std::optional<QString> email = option(arguments, u"--email"_s);
    if (!email) co_return failed(usage);
    SignInScreen screen;
    screen.state().setTabIndex(1);
    screen.state().setPasswordEmail(*email);
    screen.state().setPassword(passwordFromInput());
    co_await screen.state()._submitLegacy(register_);
    co_return screen.finish(screen.signedIn());
}

}  // namespace

QCoro::Task<int> registerAccount(const QStringList &arguments) {
    const int exitCode =
        co_await passwordFlow(arguments, true, u"usage: vantrelctl register --email ADDRESS  (password on standard input)"_s);
    co_return exitCode;
}

QCoro::Task<int> signIn(const QStringList &arguments) {
    const int exitCode =
        co_await passwordFlow(arguments, false, u"usage: vantrelctl signin --email ADDRESS  (password on standard input)"_s);
    co_return exitCode;
}

QCoro::Task<int> requestCode(const QStringList &arguments) {
    const std::optional<QString> email = option(arguments, u"--email"_s);
    if (!email) co_return failed(u"usage: vantrelctl code-request --email ADDRESS"_s);
    SignInScreen screen;
    screen.state().setCodeEmail(*email);
    co_await screen.state()._startChallenge();
    if (screen.state().challengeStarted()) std::printf("%s\n", screen.state().authStatus().toUtf8().constData());
    co_return screen.finish(screen.state().challengeStarted());
}

QCoro::Task<int> verifyCode(const QStringList &arguments) {
    const std::optional<QString> email = option(arguments, u"--email"_s);
    if (!email) co_return failed(u"usage: vantrelctl code-verify --email ADDRESS  (code on standard input)"_s);
    SignInScreen screen;
    screen.state().setCodeEmail(*email);
    screen.state().setCode(passwordFromInput());
    co_await screen.state()._verifyChallenge();
    co_return screen.finish(screen.signedIn());
}

}  // namespace vantrel::ctl
