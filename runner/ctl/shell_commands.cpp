/*
 * The server and routing verbs on a signed-in shell. Each one builds a Shell (failing with exit 3
 * when no session is kept), reads or changes state through the same concerns the window uses,
 * stores the affected preferences and ends through done() or fail(). mode, protection and dns
 * report through applied() whether the change reached the tunnel. pickableServer applies the
 * picker's rule to a server named on the command line.
 */
#include "runner/ctl/shell_commands.h"

#include "app/foundation/named_values.h"
#include "runner/ctl/ctl_shell.h"

#include <QJsonArray>

#include <algorithm>
#include <optional>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;

QJsonObject serverJson(const ServerLocation &server, bool chosen) {
    return {{u"id"_s, server.id},
            {u"title"_s, vantrelPublicServerTitle(server)},
            {u"subtitle"_s, vantrelPublicServerSubtitle(server, true)},
            {u"ready"_s, server.autoMode || server.isCurrentClientReady()},
            {u"chosen"_s, chosen}};
}

QJsonObject modeFields(const SplitTunnelState &routing) {
    QJsonArray apps;
    // Each app is printed by its name in kSocialApps, the same table --apps is read with.
    for (SocialApp app : routing.socialOnlyApps()) apps.append(nameOf(kSocialApps, app));
    return {{u"mode"_s, routing.socialOnlyEnabled() ? u"social"_s : u"full"_s}, {u"apps"_s, apps}};
}

QJsonObject protectionFields(const SplitTunnelState &routing) {
    const TunnelProtection &kept = routing.tunnelProtection();
    return {{u"leakProtection"_s, kept.leakProtection}, {u"dnsServers"_s, QJsonArray::fromStringList(kept.customDnsServers)}};
}

// The verb's fields with whether the change reached the tunnel; not applied is a failure.
int applied(const Output &out, QJsonObject fields, bool ok) {
    // Inserted before either branch, so "applied" is present on success and on failure. A
    // failure's message is the last line said, which is usually a toast, or a fixed fallback when
    // nothing was said.
    fields.insert(u"applied"_s, ok);
    if (ok) return out.done(fields);
    return out.fail(Exit::Failed, out.said().isEmpty() ? u"kept, but not applied to the tunnel"_s : out.said().last(), fields);
}

}  // namespace

QCoro::Task<int> listServers(CtlArguments, Output &out) {
    auto shell = co_await signedInShell(out);
    if (!shell) co_return out.fail(Exit::NotSignedIn, kNotSignedInMessage);
    // The catalogue is refreshed before listing, so the list and the choice are the current ones.
    co_await shell->catalogue._refreshServerCatalog();
    QJsonArray servers;
    for (const ServerLocation &server : shell->catalogue.servers()) {
        const QJsonObject json = serverJson(server, server.id == shell->catalogue.selectedServerId());
        servers.append(json);
        // With --json no lines are said, so "messages" carries none of them.
        if (out.json()) continue;
        const QString line =
            u"%1 %2\t%3\t%4\t%5"_s.arg(json[u"chosen"_s].toBool() ? u"*"_s : u" "_s, server.id, json[u"title"_s].toString(),
                                       json[u"subtitle"_s].toString(), json[u"ready"_s].toBool() ? u"ready"_s : u"unready"_s);
        out.say(line);
    }
    co_return out.done({{u"servers"_s, servers}, {u"choice"_s, shell->catalogue.selectedServerId()}});
}

QCoro::Task<int> provision(CtlArguments arguments, Output &out) {
    auto shell = co_await signedInShell(out);
    if (!shell) co_return out.fail(Exit::NotSignedIn, kNotSignedInMessage);
    co_await shell->catalogue._refreshServerCatalog();
    // The stored choice, unless --server names another one; that one is used for this run only and
    // is not kept as the choice.
    ServerLocation server = shell->catalogue.selectedServer();
    if (const std::optional<QString> id = arguments.value(u"--server"_s)) {
        const ServerChoice choice = pickableServer(shell->catalogue, *id);
        if (!choice.server) co_return out.fail(Exit::Failed, choice.problem);
        server = *choice.server;
    }
    const ProvisionedConfigResult result = co_await shell->provisioning._ensureProvisionedConfigInteractive(server);
    if (!result.ok) co_return out.fail(Exit::Failed, result.message.value_or(u"provisioning failed"_s), {{u"serverId"_s, server.id}});
    out.say(u"configuration for %1 written to %2"_s.arg(result.server->id, ConfigStore::managedConfigPath));
    // The printed id comes from result.server, the server that was actually provisioned.
    co_return out.done({{u"serverId"_s, result.server->id}, {u"configPath"_s, ConfigStore::managedConfigPath}});
}

QCoro::Task<int> mode(CtlArguments arguments, Output &out) {
    // Positionals are joined with spaces, so "mode full social" becomes "full social" and is
    // refused. The word is checked before the session is read, so a wrong word exits 2 even when
    // signed out.
    const QString wanted = arguments.positionals.join(u' ');
    if (wanted != u"full"_s && wanted != u"social"_s) co_return out.usage(u"mode takes full or social"_s);
    auto shell = co_await signedInShell(out);
    if (!shell) co_return out.fail(Exit::NotSignedIn, kNotSignedInMessage);
    if (const std::optional<QString> names = arguments.value(u"--apps"_s)) {
        SocialAppSet apps;
        // Empty parts are skipped and names trimmed, so "telegram, ,instagram" reads as two names;
        // an unknown name is a usage error, and insertOnce collapses repeats.
        for (const QString &name : names->split(u',', Qt::SkipEmptyParts)) {
            const std::optional<SocialApp> app = valueNamed(kSocialApps, name.trimmed());
            if (!app) co_return out.usage(u"unknown application "_s + name);
            insertOnce(apps, *app);
        }
        shell->routing.setSocialOnlyApps(apps);
    }
    shell->routing.setSocialOnlyEnabled(wanted == u"social"_s);
    const QStringList kept{u"socialOnlyEnabled"_s, u"socialOnlyApps"_s};
    // The preferences are kept before the change is applied, so a failed apply still leaves them
    // stored.
    co_await shell->keepRouting(kept);
    const bool ok = co_await shell->routing._applyCurrentConfigMode();
    co_return applied(out, modeFields(shell->routing), ok);
}

QCoro::Task<int> protection(CtlArguments arguments, Output &out) {
    const QString wanted = arguments.positionals.join(u' ');
    if (wanted != u"on"_s && wanted != u"off"_s) co_return out.usage(u"protection takes on or off"_s);
    auto shell = co_await signedInShell(out);
    if (!shell) co_return out.fail(Exit::NotSignedIn, kNotSignedInMessage);
    // Here the switch happens first and the preference is kept afterwards, the reverse of mode's
    // order.
    const bool ok = co_await shell->protection._switchLeakProtection(wanted == u"on"_s);
    const QStringList kept{u"leakProtection"_s};
    co_await shell->keepRouting(kept);
    co_return applied(out, protectionFields(shell->routing), ok);
}

QCoro::Task<int> dns(CtlArguments arguments, Output &out) {
    const QString wanted = arguments.positionals.join(u' ');
    if (wanted.isEmpty()) co_return out.usage(u"dns takes server or a list of addresses"_s);
    const bool server = wanted == u"server"_s;
    if (!server) {
        // An invalid address list exits 1, not 2, and fails before any session is read.
        if (const std::optional<QString> problem = LeakProtectionState::dnsListProblem(wanted)) co_return out.fail(Exit::Failed, *problem);
    }
    auto shell = co_await signedInShell(out);
    if (!shell) co_return out.fail(Exit::NotSignedIn, kNotSignedInMessage);
    // "server" is passed as an empty list; otherwise the addresses parsed from the argument are
    // applied.
    const QStringList servers = server ? QStringList() : vantrelReadDnsServerList(wanted).servers;
    const bool ok = co_await shell->protection._applyDnsServers(servers);
    const QStringList kept{u"customDnsServers"_s};
    co_await shell->keepRouting(kept);
    co_return applied(out, protectionFields(shell->routing), ok);
}

ServerChoice pickableServer(const CatalogueState &catalogue, const QString &id) {
    const QList<ServerLocation> &servers = catalogue.servers();
    const auto found = std::find_if(servers.cbegin(), servers.cend(), [&](const ServerLocation &s) { return s.id == id; });
    // An exact id match; an unknown id and an unready server give two different problems, and
    // either one becomes exit 1 in provision.
    if (found == servers.cend()) return {std::nullopt, u"no server "_s + id + u" in the catalogue"_s};
    // As in the picker: only the automatic entry and ready servers can be chosen.
    if (!found->autoMode && !found->isCurrentClientReady()) return {std::nullopt, u"server "_s + id + u" is not ready"_s};
    return {*found, {}};
}

}  // namespace vantrel::ctl
