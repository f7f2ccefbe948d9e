/*
 * Builds the signed-in shell that vantrelctl's verbs work on: signedInShell reads the stored
 * session, constructs a Shell, applies the preferences and then reads the tunnel's state, in that
 * order. The Shell forwards posted toasts to Output::say and new VPN busy labels to
 * Output::progress. It wraps the connection's route-event reporter in PendingReports so that a
 * command can wait for reports still running before it ends. Preference writes patch only the keys
 * they name.
 */
#include "runner/ctl/ctl_shell.h"

#include "app/foundation/async_event.h"
#include "app/foundation/client_log.h"
#include "app/state/session_store.h"

#include <QCoroSignal>

namespace vantrel::ctl {

using namespace Qt::StringLiterals;

namespace {

ProvisioningHooks provisioningHooks() {
    ProvisioningHooks hooks;
    // The hook answers false for every API error and ignores all three of its arguments.
    hooks.reactToApiError = [](std::optional<QString>, QString, bool) -> QCoro::Task<bool> { co_return false; };
    return hooks;
}

// Given to the connection links as the invalid-session callback: the only effect is one client log
// line carrying the source and the reason.
QCoro::Task<> noteInvalidSession(QString reason, QString source) {
    co_await appendCorlixClientLog(u"invalid session noted source="_s + source + u" reason="_s + reason);
}

}  // namespace

// The wrapper captures the previous reporter by value and `this` by pointer. In Shell, `reports`
// is declared before `connection`, so it already exists when _links runs inside connection's
// initializer.
void PendingReports::track(ConnectionLinks &links) {
    links.reportRouteEvent = [this, report = links.reportRouteEvent](ServerLocation server, RouteEvent event) {
        return _counted(this, report, std::move(server), std::move(event));
    };
}

QCoro::Task<> PendingReports::_counted(PendingReports *self, Report report, ServerLocation server, RouteEvent event) {
    // The count rises before the first suspension and falls after the report ends. For two
    // overlapping reports it goes 0, 1, 2, then 1, then 0, and only the last drop emits allEnded.
    ++self->_running;
    co_await report(std::move(server), std::move(event));
    if (--self->_running == 0) emit self->allEnded();
}

QCoro::Task<> PendingReports::drained(std::chrono::milliseconds limit) {
    // Nothing to wait for, so there is no event and no wait.
    if (_running == 0) co_return;
    // An event of its own: its timed wait resumes exactly once, whichever comes first.
    const std::shared_ptr<AsyncEvent> ended = AsyncEvent::create();
    connect(this, &PendingReports::allEnded, ended.get(), &AsyncEvent::set);
    co_await ended->wait(limit);
}

// Members are built in declaration order, so protection receives an already built routing, and
// connection's links come from context, provisioning and reports that already exist.
Shell::Shell(const Session &session, Output &out)
    : context(session, AppEnvironment{})
    , catalogue(context)
    , routing(context)
    , protection(context, routing)
    , provisioning(context, catalogue, routing, provisioningHooks())
    , connection(context, catalogue, routing, _links()) {
    // The backend is assigned only after every concern has been constructed.
    context.vpnBackend = context.environment.createVpnBackend();
    // `out` is captured by reference, so the Output must outlive the Shell.
    QObject::connect(&context.toasts(), &ToastQueue::posted, [&out](const QString &text) { out.say(text); });
    // `shown` holds the last printed label. Successive labels "Connecting", "Connecting", "",
    // "Connecting" print one line: the empty label returns without clearing `shown`, so the last
    // one still matches it.
    QObject::connect(&connection, &ConnectionState::controlChanged, [this, &out, shown = std::make_shared<QString>()] {
        const QString label = connection.vpnBusyLabel();
        if (label.isEmpty() || label == *shown) return;
        *shown = label;
        out.progress(label);
    });
}

ConnectionLinks Shell::_links() {
    // The reporter is wrapped after the links are built and before they reach ConnectionState.
    ConnectionLinks links = shellConnectionLinks(context, provisioning, noteInvalidSession);
    reports.track(links);
    return links;
}

// Preferences are applied to catalogue and routing before the repair step, which runs on the state
// they set.
QCoro::Task<> Shell::applyPrefs() {
    const Prefs prefs = co_await context.prefsStore.readPrefs();
    catalogue.applyPrefs(prefs);
    routing.applyPrefs(prefs);
    co_await provisioning._repairProvisionedConfigFromPreferredDevSource(false);
}

QCoro::Task<> Shell::keepServerChoice() {
    // A patch holding only serverId, so every other kept preference stays as it was.
    Json changes = Json::object();
    changes["serverId"] = utf8(catalogue.selectedServerId());
    co_await context.prefsStore.patch(changes);
}

QCoro::Task<> Shell::keepRouting(QStringList keys) {
    // storePrefs fills a fresh Prefs with all routing rows; only the keys named in `keys` are
    // copied into the patch.
    Prefs kept;
    routing.storePrefs(kept);
    const Json all = kept.toJson();
    Json changes = Json::object();
    for (const QString &key : keys) changes[utf8(key)] = all.at(utf8(key));
    co_await context.prefsStore.patch(changes);
}

QCoro::Task<std::unique_ptr<Shell>> signedInShell(Output &out) {
    SessionStore sessions;
    const std::optional<Session> session = co_await sessions.read();
    // An empty pointer; the verbs turn it into a NotSignedIn failure.
    if (!session) co_return std::unique_ptr<Shell>();
    // A new process knows nothing of the base that issued the session until told.
    CorlixApi::rememberSession(*session);
    auto shell = std::make_unique<Shell>(*session, out);
    co_await shell->applyPrefs();
    // As the window's shell starts: the tunnel's state read right after the preferences.
    co_await shell->connection._syncVpnStatus();
    co_return shell;
}

}  // namespace vantrel::ctl
