#pragma once
// The concerns of a signed-in shell for vantrelctl, built as the window's shell builds them:
// the session from the store, the preferences applied, the same catalogue, routing, leak
// protection, provisioning and VPN connection. Toasts are said as results, the busy labels of
// a running VPN action are progress. Invalid sessions are only noted.

#include "app/connection/connection_state.h"
#include "app/servers/catalogue_state.h"
#include "app/servers/leak_protection_state.h"
#include "app/servers/provisioning_state.h"
#include "app/servers/split_tunnel_state.h"
#include "app/shell/shell_context.h"
#include "runner/ctl/ctl_output.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace vantrel::ctl {

// Route events still being sent; a command waits for them before the process ends.
class PendingReports : public QObject {
    Q_OBJECT

public:
    // Wraps the links' reporter so that each report is counted until it ends.
    void track(ConnectionLinks &links);
    // Returns once every report has ended, or after `limit`.
    QCoro::Task<> drained(std::chrono::milliseconds limit);

signals:
    void allEnded();

private:
    using Report = std::function<QCoro::Task<>(ServerLocation, RouteEvent)>;
    // Static with every argument by value: the wrapper that calls it may be gone meanwhile.
    static QCoro::Task<> _counted(PendingReports *self, Report report, ServerLocation server, RouteEvent event);

    int _running = 0;
};

struct Shell {
    Shell(const Session &session, Output &out);

    // As the shell loads its preferences: the choices applied, then the managed file
    // repaired from local sources when it is missing or foreign.
    QCoro::Task<> applyPrefs();
    // The current server choice into the preferences, as the window's debounced save does
    // after a choice in the picker.
    QCoro::Task<> keepServerChoice();
    // The routing rows named (socialOnlyEnabled, leakProtection, ...) into the preferences.
    QCoro::Task<> keepRouting(QStringList keys);

    ShellContext context;
    CatalogueState catalogue;
    SplitTunnelState routing;
    LeakProtectionState protection;
    ProvisioningState provisioning;
    PendingReports reports;
    ConnectionState connection;

private:
    ConnectionLinks _links();
};

// Null when no session is stored.
QCoro::Task<std::unique_ptr<Shell>> signedInShell(Output &out);

}  // namespace vantrel::ctl
