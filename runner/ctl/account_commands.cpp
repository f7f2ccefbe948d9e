#include "runner/ctl/account_commands.h"

#include "app/api/corlix_api.h"
#include "app/api/wire_guard_config_response.h"
#include "app/servers/config_store.h"
#include "app/state/device_id_store.h"
#include "app/state/session_store.h"

#include <QSysInfo>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;

// The value after `--name`, if given.
std::optional<QString> option(const QStringList &arguments, const QString &name) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(at + 1);
}

// Passwords come on standard input, never on the command line where every user sees them.
QString passwordFromInput() {
    QTextStream input(stdin);
    return input.readLine();
}

int failed(const QString &message) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return 1;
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

QCoro::Task<int> provision(const QStringList &arguments) {
    SessionStore sessions;
    const std::optional<Session> session = co_await sessions.read();
    if (!session) co_return failed(u"not signed in: run vantrelctl signin first"_s);
    // A new process knows nothing of the base that issued the session until told.
    CorlixApi::rememberSession(*session);
    DeviceIdStore devices;
    const QString deviceUid = co_await devices.getOrCreate();
    CorlixApi api;
    const ApiResult<Json> bootstrap = co_await api.bootstrapClient(session->accessToken, deviceUid, QSysInfo::machineHostName());
    if (!bootstrap.ok) co_return failed(*bootstrap.error);
    const std::optional<QString> serverId = option(arguments, u"--server"_s);
    const ApiResult<WireGuardConfigResponse> config = co_await api.fetchWireGuardConfig(session->accessToken, deviceUid, serverId);
    if (!config.ok) co_return failed(*config.error);
    ConfigStore store;
    co_await store.writeManagedConfig(config.data->configText);
    std::printf("device %s: configuration for %s written to %s\n", deviceUid.toUtf8().constData(),
                config.data->serverId.toUtf8().constData(), ConfigStore::managedConfigPath.toUtf8().constData());
    co_return 0;
}

}  // namespace vantrel::ctl
