#include "runner/ctl/connection_commands.h"

#include "runner/ctl/ctl_arguments.h"
#include "runner/ctl/ctl_shell.h"
#include "runner/ctl/shell_commands.h"

#include <chrono>
#include <cstdio>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Long enough for the transport's own retries of a route event.
constexpr std::chrono::milliseconds kReportsLimit = 30s;

void said(const char *text) {
    std::printf("%s\n", text);
}

// 0 when the tunnel ended as asked, once the reports of this run have been sent.
QCoro::Task<int> finished(Shell &shell, bool wantConnected) {
    co_await shell.reports.drained(kReportsLimit);
    co_return shell.connection.isVpnEnabled() == wantConnected ? 0 : 1;
}

}  // namespace

QCoro::Task<int> connectVpn(const QStringList &arguments) {
    auto shell = co_await signedInShell();
    if (!shell) co_return failed(kNotSignedIn);
    ConnectionState &connection = shell->connection;
    co_await connection._refreshWireGuardState();
    if (!connection.wireGuardInstalled()) co_return failed(u"WireGuard is not installed"_s);
    if (const std::optional<QString> id = option(arguments, u"--server"_s)) {
        co_await shell->catalogue._refreshServerCatalog();
        const ServerChoice choice = pickableServer(shell->catalogue, *id);
        if (!choice.server) co_return failed(choice.problem);
        // As a choice in the picker: a running tunnel moves, a stopped one only changes choice.
        if (connection.isVpnEnabled()) {
            // A tunnel still up on the old server (it could not be stopped) is not what was asked.
            const bool moved = co_await connection._selectServerAndReconnectIfNeeded(*choice.server);
            co_await shell->keepServerChoice();
            const int code = co_await finished(*shell, true);
            co_return moved ? code : 1;
        }
        shell->catalogue._selectServer(*choice.server);
        co_await shell->keepServerChoice();
    } else if (connection.isVpnEnabled()) {
        said("already connected");
        co_return 0;
    }
    co_await connection._toggleVpnReal();
    const int code = co_await finished(*shell, true);
    co_return code;
}

QCoro::Task<int> disconnectVpn(const QStringList &) {
    auto shell = co_await signedInShell();
    if (!shell) co_return failed(kNotSignedIn);
    ConnectionState &connection = shell->connection;
    if (!connection.isVpnEnabled()) {
        said("already disconnected");
        co_return 0;
    }
    co_await connection._toggleVpnReal();
    const int code = co_await finished(*shell, false);
    co_return code;
}

}  // namespace vantrel::ctl
