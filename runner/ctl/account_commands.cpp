#include "runner/ctl/account_commands.h"
#include "runner/ctl/ctl_arguments.h"

#include "app/api/corlix_api.h"
#include "app/state/session_store.h"

#include <QTextStream>

#include <cstdio>
#include <optional>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;

// Passwords come on standard input, never on the command line where every user sees them.
QString passwordFromInput() {
    QTextStream input(stdin);
    return input.readLine();
}

QCoro::Task<int> keepSession(ApiResult<Session> result) {
    if (!result.ok) co_return failed(result.error.value_or(u"failed"_s));
    const Session session = *result.data;
    SessionStore store;
    co_await store.write(session);
    std::printf("signed in as %s through %s\n", session.email.toUtf8().constData(), session.apiBaseUrl.toUtf8().constData());
    co_return 0;
}

}  // namespace

namespace {

using CredentialPost = QCoro::Task<ApiResult<Session>> (CorlixApi::*)(QString, QString) const;

// register and signin differ only in the endpoint they post the credentials to.
QCoro::Task<int> postCredentials(const QStringList &arguments, CredentialPost post, QString usage) {
    const std::optional<QString> email = option(arguments, u"--email"_s);
    if (!email) co_return failed(usage);
    const QString password = passwordFromInput();
    CorlixApi api;
    ApiResult<Session> result = co_await (api.*post)(*email, password);
    const int exitCode = co_await keepSession(std::move(result));
    co_return exitCode;
}

}  // namespace

QCoro::Task<int> registerAccount(const QStringList &arguments) {
    const int exitCode = co_await postCredentials(arguments, &CorlixApi::registerAccount,
                                                  u"usage: vantrelctl register --email ADDRESS  (password on standard input)"_s);
    co_return exitCode;
}

QCoro::Task<int> signIn(const QStringList &arguments) {
    const int exitCode =
        co_await postCredentials(arguments, &CorlixApi::login, u"usage: vantrelctl signin --email ADDRESS  (password on standard input)"_s);
    co_return exitCode;
}

}  // namespace vantrel::ctl
