// vantrelctl: the client's command-line front end over the same code as the window.
//   vantrelctl harden           harden the state locations as start-up does, print the client log lines
//   vantrelctl status [--json]  the tunnel's runtime status: its one-line summary (and whether leak
//                               protection is in force), or the full snapshot
//   vantrelctl connect [--server ID]  connect as the VPN button does (the choice, or ID)
//   vantrelctl disconnect             disconnect as the VPN button does
//   vantrelctl tunnel up|down         the tunnel backend alone: up from the managed configuration, or down
//   vantrelctl register|signin --email ADDRESS   (password on standard input) keep the account's session
//   vantrelctl code-request --email ADDRESS      send a sign-in code by e-mail
//   vantrelctl code-verify --email ADDRESS       (code on standard input) sign in with it, keep the session
//   vantrelctl servers                           the merged server catalogue, the choice marked
//   vantrelctl provision [--server ID]           provision the chosen server as the window does
//   vantrelctl mode full|social [--apps A,B]     keep and apply the routing mode (restarts a running tunnel)
//   vantrelctl protection on|off                 keep and apply leak protection (the same way)
//   vantrelctl dns server|ADDRESS[,ADDRESS...]   keep and apply the DNS servers (the same way)
//   vantrelctl report [--send]                   print the support report code (and send it as the screen does)
// Exit code 0 on success; on failure the reason goes to standard error.

#include "app/backend/runtime_status_json.h"
#include "app/backend/shared_file_removal.h"
#include "app/backend/vpn_backend.h"
#include "app/backend/wireguard_windows_backend.h"
#include "app/core/startup.h"
#include "app/foundation/client_log.h"
#include "app/servers/config_store.h"
#include "app/state/foreign_file_removal.h"
#include "platform/windows_env.h"
#include "platform/windows_path.h"
#include "runner/ctl/account_commands.h"
#include "runner/ctl/connection_commands.h"
#include "runner/ctl/report_command.h"
#include "runner/ctl/shell_commands.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QMap>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using namespace vantrel;
using Command = std::function<QCoro::Task<int>(const QStringList &arguments)>;

qint64 clientLogSize() {
    return QFile(nativePath(kCorlixClientLogPath)).size();
}

void printClientLogFrom(qint64 offset) {
    QFile log(nativePath(kCorlixClientLogPath));
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset)) return;
    std::fputs(log.readAll().constData(), stdout);
}

QCoro::Task<int> harden(const QStringList &) {
    const qint64 before = clientLogSize();
    const bool ready = co_await runStartupPreparation();
    printClientLogFrom(before);
    std::printf("drive C: is %s\n", qPrintable(nativePath(u"C:\\"_s)));
    co_return ready ? 0 : 1;
}

QCoro::Task<int> status(const QStringList &arguments) {
    const auto snapshot =
        co_await WireGuardRuntimeStatus::query(ConfigStore::managedConfigPath, WireGuardWindowsBackend::_resolveWireGuardExe());
    if (arguments.contains(u"--json"_s)) {
        std::puts(QJsonDocument(vantrelRuntimeStatusJson(snapshot)).toJson(QJsonDocument::Indented).constData());
    } else {
        // The log summary, and whether the running tunnel blocks what goes around it.
        const QString line = snapshot.describe() + u", leakProtection="_s + logFlag(snapshot.leakProtectionActive());
        std::puts(line.toUtf8().constData());
    }
    co_return 0;
}

int reported(const VpnBackendResult &result) {
    if (result.ok) return 0;
    std::fprintf(stderr, "%s\n", result.message.value_or(u"failed"_s).toUtf8().constData());
    return 1;
}

QCoro::Task<int> tunnel(const QStringList &arguments) {
    const QString direction = arguments.value(0);
    if (direction != u"up"_s && direction != u"down"_s) {
        std::fprintf(stderr, "usage: vantrelctl tunnel up|down\n");
        co_return 2;
    }
    const auto backend = VpnBackend::createDefault();
    if (direction == u"up"_s) co_return reported(co_await backend->connect(ConfigStore::managedConfigPath));
    co_return reported(co_await backend->disconnect());
}

const QMap<QString, Command> &commands() {
    static const QMap<QString, Command> table{
        {u"harden"_s, harden},
        {u"status"_s, status},
        {u"connect"_s, ctl::connectVpn},
        {u"disconnect"_s, ctl::disconnectVpn},
        {u"tunnel"_s, tunnel},
        {u"register"_s, ctl::registerAccount},
        {u"signin"_s, ctl::signIn},
        {u"code-request"_s, ctl::requestCode},
        {u"code-verify"_s, ctl::verifyCode},
        {u"servers"_s, ctl::listServers},
        {u"provision"_s, ctl::provision},
        {u"mode"_s, ctl::mode},
        {u"protection"_s, ctl::protection},
        {u"dns"_s, ctl::dns},
        {u"report"_s, ctl::supportReport},
    };
    return table;
}

int usage() {
    std::fprintf(stderr, "usage: vantrelctl <%s>\n", qPrintable(commands().keys().join(u'|')));
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    applyWindowsEnvironmentDefaults();
    installForeignFileRemover(removeSharedFileThroughService);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty() || !commands().contains(arguments.first())) return usage();
    const Command command = commands().value(arguments.takeFirst());
    return QCoro::waitFor(command(arguments));
}
