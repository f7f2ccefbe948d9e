#include "runner/ctl/connection_commands.h"

#include "app/backend/vantrel_service_status.h"
#include "app/connection/connection_health.h"
#include "app/foundation/process_elevation.h"
#include "runner/ctl/ctl_shell.h"
#include "runner/ctl/shell_commands.h"
#include "runner/ctl/stop_signals.h"

#include <QCoroSignal>
#include <QJsonArray>

#include <chrono>
#include <cstdio>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Long enough for the transport's own retries of a route event.
constexpr std::chrono::milliseconds kReportsLimit = 30s;

QJsonObject connectionFields(const Shell &shell, const Output &out) {
    return {{u"connected"_s, shell.connection.isVpnEnabled()},
            {u"serverId"_s, shell.catalogue.selectedServerId()},
            {u"serverTitle"_s, shell.connection.serverTitle()},
            {u"messages"_s, QJsonArray::fromStringList(out.said())}};
}

// Done when the tunnel ended as asked, once the reports of this run have been sent; else
// the last thing the window said is the reason.
QCoro::Task<int> finished(Shell &shell, Output &out, bool wantConnected, bool succeeded = true) {
    co_await shell.reports.drained(kReportsLimit);
    const QJsonObject fields = connectionFields(shell, out);
    if (succeeded && shell.connection.isVpnEnabled() == wantConnected) co_return out.done(fields);
    const QString reason = out.said().isEmpty() ? (wantConnected ? u"not connected"_s : u"not disconnected"_s) : out.said().last();
    co_return out.fail(Exit::Failed, reason, fields);
}

// The shell, or the exit code of why there is none; an unelevated client also needs the service.
QCoro::Task<std::optional<int>> unavailable(std::unique_ptr<Shell> &shell, Output &out) {
    shell = co_await signedInShell(out);
    if (!shell) co_return out.fail(Exit::NotSignedIn, kNotSignedInMessage);
    const bool elevated = co_await isWindowsProcessElevated();
    if (elevated) co_return std::nullopt;
    const bool answers = co_await vantrelServiceAnswers();
    if (!answers) co_return out.fail(Exit::ServiceUnreachable, vantrelServiceUnreachableMessage(), connectionFields(*shell, out));
    co_return std::nullopt;
}

// Watches and mends the tunnel until a stop signal; the tunnel is left as it is then.
QCoro::Task<int> kept(Shell &shell, Output &out) {
    StopSignals stop;
    ConnectionHealth monitor(shell.context, shell.connection);
    std::fflush(stdout);
    co_await qCoro(&stop, &StopSignals::received);
    const int code = co_await finished(shell, out, true);
    co_return code;
}

}  // namespace

QCoro::Task<int> connectVpn(CtlArguments arguments, Output &out) {
    std::unique_ptr<Shell> shell;
    const std::optional<int> refused = co_await unavailable(shell, out);
    if (refused) co_return *refused;
    ConnectionState &connection = shell->connection;
    co_await connection._refreshWireGuardState();
    if (!connection.wireGuardInstalled())
        co_return out.fail(Exit::WireGuardMissing, kWireGuardMissingMessage, connectionFields(*shell, out));
    if (const std::optional<QString> id = arguments.value(u"--server"_s)) {
        co_await shell->catalogue._refreshServerCatalog();
        const ServerChoice choice = pickableServer(shell->catalogue, *id);
        if (!choice.server) co_return out.fail(Exit::Failed, choice.problem, connectionFields(*shell, out));
        // As a choice in the picker: a running tunnel moves, a stopped one only changes choice.
        if (connection.isVpnEnabled()) {
            // A tunnel still up on the old server (it could not be stopped) is not what was asked.
            const bool moved = co_await connection._selectServerAndReconnectIfNeeded(*choice.server);
            co_await shell->keepServerChoice();
            const int code = co_await finished(*shell, out, true, moved);
            co_return code;
        }
        shell->catalogue._selectServer(*choice.server);
        co_await shell->keepServerChoice();
    } else if (connection.isVpnEnabled()) {
        out.say(u"already connected"_s);
        if (arguments.flag(u"--keep"_s)) co_return co_await kept(*shell, out);
        co_return out.done(connectionFields(*shell, out));
    }
    co_await connection._toggleVpnReal();
    const int code = co_await finished(*shell, out, true);
    if (code != 0 || !arguments.flag(u"--keep"_s)) co_return code;
    co_return co_await kept(*shell, out);
}

QCoro::Task<int> disconnectVpn(CtlArguments, Output &out) {
    std::unique_ptr<Shell> shell;
    const std::optional<int> refused = co_await unavailable(shell, out);
    if (refused) co_return *refused;
    ConnectionState &connection = shell->connection;
    if (!connection.isVpnEnabled()) {
        out.say(u"already disconnected"_s);
        co_return out.done(connectionFields(*shell, out));
    }
    co_await connection._toggleVpnReal();
    const int code = co_await finished(*shell, out, false);
    co_return code;
}

}  // namespace vantrel::ctl
