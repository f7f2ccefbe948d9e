// The tunnel service control's scripts: the state of the tunnel's adapter (Get-NetAdapter,
// Get-NetRoute, Get-NetIPAddress) and the process id of its service (Win32_Service),
// answered from `ip` and the stand-in's service records.

#include "app/backend/backend_scripts.h"
#include "platform/host/service_record.h"
#include "platform/wintools/host_network.h"
#include "platform/wintools/powershell_scripts.h"
#include "platform/wintools/tool.h"

#include <QRegularExpression>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

using namespace vantrel::backend_scripts;

// The adapter-state script carries the tunnel name inside double quotes, where PowerShell
// would expand "$" and act on "`": a name with either is not read as it is.
std::optional<QString> adapterStateTunnel(const QString &script) {
    const QString text = QString::fromUtf8(kAdapterStateScript);
    const QString quoted = u'"' + QString::fromLatin1(kTunnelPlaceholder) + u'"';
    const qsizetype at = text.indexOf(quoted);
    const QString before = text.left(at + 1);
    const QString after = text.mid(at + quoted.size() - 1);
    if (!script.startsWith(before) || !script.endsWith(after) || script.size() < before.size() + after.size()) return std::nullopt;
    const QString value = script.mid(before.size(), script.size() - before.size() - after.size());
    static const QRegularExpression expanded(u"[\"\\n$`]"_s);
    if (value.contains(expanded)) return std::nullopt;
    return value;
}

// Get-NetAdapter's Status: Up, Disconnected (no carrier) or Disabled (administratively down).
QString adapterStatus(const HostLink &link) {
    if (link.isUp()) return u"Up"_s;
    return link.flags.contains(u"UP"_s) ? u"Disconnected"_s : u"Disabled"_s;
}

int adapterState(const QString &script) {
    const QString tunnel = *adapterStateTunnel(script);
    std::optional<HostLink> adapter;
    for (const HostLink &link : hostLinks()) {
        if (link.name.compare(tunnel, Qt::CaseInsensitive) == 0) adapter = link;
    }
    QString out = adapter ? u"adapter="_s + adapterStatus(*adapter) : u"adapter=missing"_s;
    const bool route = adapter && linkHasDefaultRoute(adapter->name);
    const bool address = adapter && linkHasAddress(adapter->name);
    out += route ? u"\r\nroute=present"_s : u"\r\nroute=missing"_s;
    out += address ? u"\r\nip=present\r\n"_s : u"\r\nip=missing\r\n"_s;
    writeOut(out);
    return 0;
}

// Win32_Service reports process id 0 for a service that does not run.
int servicePid(const QString &script) {
    const QStringList placeholders{QString::fromLatin1(kServicePlaceholder)};
    const QString service = templateValues(QString::fromUtf8(kServicePidScript), placeholders, script)->value(0);
    const auto record = host::readServiceRecord(service.toStdString());
    if (!record) return 0;
    const bool running = host::serviceState(record->name) == host::ServiceState::Running;
    writeOut(QString::number(running ? record->processId : 0) + u"\r\n"_s);
    return 0;
}

}  // namespace

void addTunnelControlScripts(PowerShellScriptTable &table) {
    table << PowerShellScript{[](const QString &script) { return adapterStateTunnel(script).has_value(); }, adapterState}
          << PowerShellScript{filledTemplate(QString::fromUtf8(kServicePidScript), {QString::fromLatin1(kServicePlaceholder)}), servicePid};
}

}  // namespace vantrel::wintools
