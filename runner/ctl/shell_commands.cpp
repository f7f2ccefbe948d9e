#include "runner/ctl/shell_commands.h"
#include "runner/ctl/ctl_arguments.h"

#include "app/foundation/named_values.h"
#include "runner/ctl/ctl_shell.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;

}  // namespace

QCoro::Task<int> listServers(const QStringList &) {
    auto shell = co_await signedInShell();
    if (!shell) co_return failed(kNotSignedIn);
    co_await shell->catalogue._refreshServerCatalog();
    for (const ServerLocation &server : shell->catalogue.servers()) {
        const bool chosen = server.id == shell->catalogue.selectedServerId();
        const bool ready = server.autoMode || server.isCurrentClientReady();
        const QString line = u"%1 %2\t%3\t%4\t%5"_s.arg(chosen ? u"*"_s : u" "_s, server.id, vantrelPublicServerTitle(server),
                                                        vantrelPublicServerSubtitle(server, true), ready ? u"ready"_s : u"unready"_s);
        std::printf("%s\n", line.toUtf8().constData());
    }
    co_return 0;
}

QCoro::Task<int> provision(const QStringList &arguments) {
    auto shell = co_await signedInShell();
    if (!shell) co_return failed(kNotSignedIn);
    co_await shell->catalogue._refreshServerCatalog();
    ServerLocation server = shell->catalogue.selectedServer();
    if (const std::optional<QString> id = option(arguments, u"--server"_s)) {
        const ServerChoice choice = pickableServer(shell->catalogue, *id);
        if (!choice.server) co_return failed(choice.problem);
        server = *choice.server;
    }
    const ProvisionedConfigResult result = co_await shell->provisioning._ensureProvisionedConfigInteractive(server);
    if (!result.ok) co_return failed(result.message.value_or(u"provisioning failed"_s));
    const QString done = u"configuration for %1 written to %2"_s.arg(result.server->id, ConfigStore::managedConfigPath);
    std::printf("%s\n", done.toUtf8().constData());
    co_return 0;
}

QCoro::Task<int> mode(const QStringList &arguments) {
    const QString usage = u"usage: vantrelctl mode full|social [--apps telegram,instagram,...]"_s;
    const QString wanted = arguments.value(0);
    if (wanted != u"full"_s && wanted != u"social"_s) co_return failed(usage);
    auto shell = co_await signedInShell();
    if (!shell) co_return failed(kNotSignedIn);
    if (const std::optional<QString> names = option(arguments, u"--apps"_s)) {
        SocialAppSet apps;
        for (const QString &name : names->split(u',', Qt::SkipEmptyParts)) {
            const std::optional<SocialApp> app = valueNamed(kSocialApps, name.trimmed());
            if (!app) co_return failed(u"unknown application "_s + name);
            insertOnce(apps, *app);
        }
        shell->routing.setSocialOnlyApps(apps);
    }
    shell->routing.setSocialOnlyEnabled(wanted == u"social"_s);
    const QStringList kept{u"socialOnlyEnabled"_s, u"socialOnlyApps"_s};
    co_await shell->keepRouting(kept);
    const bool applied = co_await shell->routing._applyCurrentConfigMode();
    co_return applied ? 0 : 1;
}

QCoro::Task<int> protection(const QStringList &arguments) {
    const QString wanted = arguments.value(0);
    if (wanted != u"on"_s && wanted != u"off"_s) co_return failed(u"usage: vantrelctl protection on|off"_s);
    auto shell = co_await signedInShell();
    if (!shell) co_return failed(kNotSignedIn);
    const bool applied = co_await shell->protection._switchLeakProtection(wanted == u"on"_s);
    const QStringList kept{u"leakProtection"_s};
    co_await shell->keepRouting(kept);
    co_return applied ? 0 : 1;
}

QCoro::Task<int> dns(const QStringList &arguments) {
    const QString wanted = arguments.join(u' ');
    if (wanted.isEmpty()) co_return failed(u"usage: vantrelctl dns server|ADDRESS[,ADDRESS...]"_s);
    const bool server = wanted == u"server"_s;
    if (!server) {
        if (const std::optional<QString> problem = LeakProtectionState::dnsListProblem(wanted)) co_return failed(*problem);
    }
    auto shell = co_await signedInShell();
    if (!shell) co_return failed(kNotSignedIn);
    const QStringList servers = server ? QStringList() : vantrelReadDnsServerList(wanted).servers;
    const bool applied = co_await shell->protection._applyDnsServers(servers);
    const QStringList kept{u"customDnsServers"_s};
    co_await shell->keepRouting(kept);
    co_return applied ? 0 : 1;
}

ServerChoice pickableServer(const CatalogueState &catalogue, const QString &id) {
    const QList<ServerLocation> &servers = catalogue.servers();
    const auto found = std::find_if(servers.cbegin(), servers.cend(), [&](const ServerLocation &s) { return s.id == id; });
    if (found == servers.cend()) return {std::nullopt, u"no server "_s + id + u" in the catalogue"_s};
    // As in the picker: only the automatic entry and ready servers can be chosen.
    if (!found->autoMode && !found->isCurrentClientReady()) return {std::nullopt, u"server "_s + id + u" is not ready"_s};
    return {*found, {}};
}

}  // namespace vantrel::ctl
