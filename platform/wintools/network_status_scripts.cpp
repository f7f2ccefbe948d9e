// The runtime-status scripts of the client, answered from `ip` and the service records of
// this machine, with the output lines PowerShell prints on Windows.

#include "app/backend/runtime_status_scripts.h"
#include "platform/host/service_record.h"
#include "platform/wintools/host_network.h"
#include "platform/wintools/powershell_scripts.h"
#include "platform/wintools/tool.h"

#include <QRegularExpression>

#include <algorithm>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

using namespace vantrel::runtime_scripts;

// PowerShell's -eq, -ne and -like ignore case.
bool sameText(const QString &a, const QString &b) {
    // True for texts that differ only in letter case, e.g. "WARP" and "warp".
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool startsWithText(const QString &text, const QString &prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// Sort-Object -Unique: ordered and deduplicated without regard to case; one line each.
int printSortedUnique(QStringList labels) {
    // A stable sort keeps the first spelling of each case-insensitive run first: ["b","A","a"]
    // sorts to A, a, b and prints A and b.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString out;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // Only neighbours are compared, which suffices because equal labels sit together after the
        // sort.
        if (i > 0 && sameText(labels[i], labels[i - 1])) continue;
        out += labels[i] + u"\r\n"_s;
    }
    // An empty list writes nothing and still returns 0.
    writeOut(out);
    return 0;
}

bool tunnelLikeAdapter(const HostLink &link) {
    static const QRegularExpression description(u"(?i)(WireGuard|Wintun|Amnezia|WARP|Cloudflare)"_s);
    // The name pattern also takes "device" followed by digits or underscores, e.g. "device_0"; a
    // match on either the description or the name is enough.
    static const QRegularExpression name(u"(?i)(WireGuard|Wintun|Amnezia|WARP|Cloudflare|device[0-9_]+)"_s);
    return description.match(link.description()).hasMatch() || name.match(link.name).hasMatch();
}

int otherAdapters(const QString &script) {
    // powershellMain calls run only after this entry's matcher accepted the filled template;
    // value(0) is the first placeholder's value, the client's own tunnel name.
    const QString tunnel = templateValues(QString::fromUtf8(kAdapterScript), {QString::fromLatin1(kTunnelPlaceholder)}, script)->value(0);
    QStringList labels;
    for (const HostLink &link : hostLinks()) {
        // The client's own tunnel is skipped by name, ignoring case, and links that are not up
        // never count.
        if (!sameText(link.name, tunnel) && link.isUp() && tunnelLikeAdapter(link)) labels << u"adapter:"_s + link.name;
    }
    return printSortedUnique(labels);
}

bool competingServiceName(const QString &name, const QString &ownService) {
    static const QRegularExpression warp(u"(?i)(CloudflareWARP|Cloudflare WARP|WARP)"_s);
    // Example with own service "WireGuardTunnel$vt0": "WireGuardTunnel$home" competes,
    // "wireguardtunnel$VT0" does not, and any AmneziaWGTunnel$ service competes.
    const bool tunnelService = (startsWithText(name, u"WireGuardTunnel$"_s) && !sameText(name, ownService)) ||
                               startsWithText(name, u"AmneziaWGTunnel$"_s) || warp.match(name).hasMatch();
    return tunnelService && !sameText(name, u"WireGuardManager"_s) && !sameText(name, u"AmneziaWGManager"_s);
}

int otherServices(const QString &script) {
    const QString own = templateValues(QString::fromUtf8(kServiceScript), {QString::fromLatin1(kServicePlaceholder)}, script)->value(0);
    QStringList labels;
    for (const std::string &service : host::installedServiceNames()) {
        const QString name = QString::fromStdString(service);
        // The name check runs first, so a service's state is looked up only for candidates, and
        // only running ones are listed.
        if (competingServiceName(name, own) && host::serviceState(service) == host::ServiceState::Running) {
            labels << u"service:"_s + name;
        }
    }
    return printSortedUnique(labels);
}

int defaultRouteOwner(const QString &) {
    // With no default route nothing is printed, and the exit code is 0 either way.
    if (const auto alias = bestDefaultRouteInterface()) writeOut(*alias + u"\r\n"_s);
    return 0;
}

}  // namespace

void addRuntimeStatusScripts(PowerShellScriptTable &table) {
    // The adapter and service scripts match with their placeholder filled in; the route script has
    // none and must match exactly.
    table << PowerShellScript{filledTemplate(QString::fromUtf8(kAdapterScript), {QString::fromLatin1(kTunnelPlaceholder)}), otherAdapters}
          << PowerShellScript{filledTemplate(QString::fromUtf8(kServiceScript), {QString::fromLatin1(kServicePlaceholder)}), otherServices}
          << PowerShellScript{exactly(QString::fromUtf8(kRouteScript)), defaultRouteOwner};
}

}  // namespace vantrel::wintools
