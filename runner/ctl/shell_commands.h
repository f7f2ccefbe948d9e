#pragma once
// vantrelctl's commands over the signed-in shell's own concerns (catalogue, provisioning,
// split tunnelling, leak protection), built as the shell builds them from the stored
// session and preferences.
// Toasts the window would show are printed on standard output.

#include "app/servers/catalogue_state.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

namespace vantrel::ctl {

// A server the picker would accept, or why not.
struct ServerChoice {
    std::optional<ServerLocation> server;
    QString problem;
};
ServerChoice pickableServer(const CatalogueState &catalogue, const QString &id);

// servers                     the merged catalogue: id, title, subtitle, ready or not, the choice marked
QCoro::Task<int> listServers(const QStringList &arguments);
// provision [--server ID]     provisions the chosen (or stored) server as the window does
QCoro::Task<int> provision(const QStringList &arguments);
// mode full|social [--apps telegram,discord]   keeps the routing mode and applies it, restarting a running tunnel
QCoro::Task<int> mode(const QStringList &arguments);
// protection on|off                             keeps leak protection and applies it the same way
QCoro::Task<int> protection(const QStringList &arguments);
// dns server|ADDRESS[,ADDRESS...]               keeps the DNS servers (the VPN server's, or the list) and applies them
QCoro::Task<int> dns(const QStringList &arguments);

}  // namespace vantrel::ctl
