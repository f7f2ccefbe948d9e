#include "runner/ctl/shell_commands.h"
#include "runner/ctl/ctl_arguments.h"

#include "app/foundation/named_values.h"
#include "app/servers/provisioning_state.h"
#include "app/state/session_store.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace vantrel::ctl {
namespace {

using namespace Qt::StringLiterals;

// The concerns of a signed-in shell, without a window: the session from the store, the
// preferences applied, invalid sessions only noted.
struct Shell {
    explicit Shell(const Session &session)
        : context(session, AppEnvironment{}), catalogue(context), routing(context), provisioning(context, catalogue, routing, hooks()) {
        context.vpnBackend = context.environment.createVpnBackend();
        QObject::connect(&context.toasts(), &ToastQueue::posted,
                         [](const QString &text) { std::printf("%s\n", text.toUtf8().constData()); });
    }

    static ProvisioningHooks hooks() {
        ProvisioningHooks hooks;
        hooks.reactToApiError = [](std::optional<QString>, QString, bool) -> QCoro::Task<bool> { co_return false; };
        return hooks;
    }

    // As the shell loads its preferences: the choices applied, then the managed file
    // repaired from local sources when it is missing or foreign.
    QCoro::Task<> applyPrefs() {
        const Prefs prefs = co_await context.prefsStore.readPrefs();
        catalogue.applyPrefs(prefs);
        routing.applyPrefs(prefs);
        co_await provisioning._repairProvisionedConfigFromPreferredDevSource(false);
    }

    ShellContext context;
    CatalogueState catalogue;
    SplitTunnelState routing;
    ProvisioningState provisioning;
};

QCoro::Task<std::unique_ptr<Shell>> signedInShell() {
    SessionStore sessions;
    const std::optional<Session> session = co_await sessions.read();
    if (!session) co_return std::unique_ptr<Shell>();
    // A new process knows nothing of the base that issued the session until told.
    CorlixApi::rememberSession(*session);
    auto shell = std::make_unique<Shell>(*session);
    co_await shell->applyPrefs();
    co_return shell;
}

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
        const QList<ServerLocation> &servers = shell->catalogue.servers();
        const auto found = std::find_if(servers.cbegin(), servers.cend(), [&](const ServerLocation &s) { return s.id == *id; });
        if (found == servers.cend()) co_return failed(u"no server "_s + *id + u" in the catalogue"_s);
        // As in the picker: only the automatic entry and ready servers can be chosen.
        if (!found->autoMode && !found->isCurrentClientReady()) co_return failed(u"server "_s + *id + u" is not ready"_s);
        server = *found;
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
    Prefs kept;
    shell->routing.storePrefs(kept);
    Json changes = Json::object();
    changes["socialOnlyEnabled"] = kept.socialOnlyEnabled;
    changes["socialOnlyApps"] = Json::array();
    for (const QString &name : kept.socialOnlyApps) changes["socialOnlyApps"].push_back(utf8(name));
    co_await shell->context.prefsStore.patch(changes);
    const bool applied = co_await shell->routing._applyCurrentConfigMode();
    co_return applied ? 0 : 1;
}

}  // namespace vantrel::ctl
