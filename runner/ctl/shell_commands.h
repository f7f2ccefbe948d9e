#pragma once
// vantrelctl's commands over the signed-in shell's own concerns (catalogue, provisioning,
// split tunnelling), built as the shell builds them from the stored session and preferences.
// Toasts the window would show are printed on standard output.

#include <QCoroTask>
#include <QStringList>

namespace vantrel::ctl {

// servers                     the merged catalogue: id, title, subtitle, ready or not, the choice marked
QCoro::Task<int> listServers(const QStringList &arguments);
// provision [--server ID]     provisions the chosen (or stored) server as the window does
QCoro::Task<int> provision(const QStringList &arguments);
// mode full|social [--apps telegram,discord]   keeps the routing mode and applies it, restarting a running tunnel
QCoro::Task<int> mode(const QStringList &arguments);

}  // namespace vantrel::ctl
