#pragma once
// vantrelctl's commands over the signed-in shell's own concerns (catalogue, provisioning,
// split tunnelling, leak protection), built as the shell builds them from the stored
// session and preferences. Toasts the window would show are said as results.

#include "app/servers/catalogue_state.h"
#include "runner/ctl/ctl_arguments.h"
#include "runner/ctl/ctl_output.h"

#include <QCoroTask>

#include <optional>

namespace vantrel::ctl {

// A server the picker would accept, or why not.
struct ServerChoice {
    std::optional<ServerLocation> server;
    QString problem;
};
ServerChoice pickableServer(const CatalogueState &catalogue, const QString &id);

// servers                     the merged catalogue: id, title, subtitle, ready or not, the choice marked
QCoro::Task<int> listServers(CtlArguments arguments, Output &out);
// provision [--server ID]     provisions the chosen (or stored) server as the window does
QCoro::Task<int> provision(CtlArguments arguments, Output &out);
// mode full|social [--apps telegram,discord]   keeps the routing mode and applies it, restarting a running tunnel
QCoro::Task<int> mode(CtlArguments arguments, Output &out);
// protection on|off                             keeps leak protection and applies it the same way
QCoro::Task<int> protection(CtlArguments arguments, Output &out);
// dns server|ADDRESS[,ADDRESS...]               keeps the DNS servers (the VPN server's, or the list) and applies them
QCoro::Task<int> dns(CtlArguments arguments, Output &out);

}  // namespace vantrel::ctl
