/*
 * Answers questions about the links and routes of the current network namespace by running `ip -j`
 * and reading its JSON. Every query goes through ipJson, so a missing or failing ip yields an
 * empty array, and the callers then report no links, no route, or false. HostLink maps a link's
 * kind and flags to the description and status the Windows cmdlets show.
 */
#include "platform/wintools/host_network.h"

#include "platform/wintools/host_command.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vantrel::wintools {

using namespace Qt::StringLiterals;
namespace {

// `ip -j <arguments>` as a JSON array; empty when ip is missing or fails.
QJsonArray ipJson(const QStringList &arguments) {
    const HostCommandResult result = runHostCommand(u"ip"_s, QStringList{u"-j"_s} + arguments, {}, 10000);
    if (!result.ok()) return {};
    // Output that is not a JSON array also gives an empty array.
    return QJsonDocument::fromJson(result.standardOutput.toUtf8()).array();
}

QStringList stringsOf(const QJsonValue &value) {
    QStringList strings;
    for (const QJsonValue &item : value.toArray()) strings << item.toString();
    return strings;
}

QString routeDevice(const QJsonObject &route) {
    if (route.contains(u"dev"_s)) return route.value(u"dev"_s).toString();
    // A multipath route names its devices per next hop.
    return route.value(u"nexthops"_s).toArray().at(0).toObject().value(u"dev"_s).toString();
}

}  // namespace

QString HostLink::description() const {
    if (kind == u"wireguard"_s) return u"WireGuard Tunnel"_s;
    if (kind == u"tun"_s) return u"Wintun Userspace Tunnel"_s;
    return kind;
}

bool HostLink::isUp() const {
    return flags.contains(u"UP"_s) && flags.contains(u"LOWER_UP"_s);
}

QList<HostLink> hostLinks() {
    QList<HostLink> links;
    for (const QJsonValue &value : ipJson({u"-d"_s, u"link"_s, u"show"_s})) {
        const QJsonObject link = value.toObject();
        links << HostLink{link.value(u"ifname"_s).toString(), link.value(u"linkinfo"_s).toObject().value(u"info_kind"_s).toString(),
                          stringsOf(link.value(u"flags"_s))};
    }
    return links;
}

std::optional<QString> bestDefaultRouteInterface() {
    QList<QJsonObject> routes;
    for (const QJsonValue &value : ipJson({u"-4"_s, u"route"_s, u"show"_s, u"default"_s})) {
        // Routes without a device are dropped, so the chosen route always names one.
        if (!routeDevice(value.toObject()).isEmpty()) routes << value.toObject();
    }
    if (routes.isEmpty()) return std::nullopt;
    // A route without a metric counts as 0 and ranks first. The stable sort keeps ip's order among
    // equal metrics, so metrics 100, none, 100 become none, then both 100s in their original
    // order.
    const auto metric = [](const QJsonObject &route) { return route.value(u"metric"_s).toInteger(0); };
    std::stable_sort(routes.begin(), routes.end(), [&](const QJsonObject &a, const QJsonObject &b) { return metric(a) < metric(b); });
    return routeDevice(routes.first());
}

std::optional<HostPath> currentPathTo(const QString &address) {
    // Only the reply's first entry is read. An empty reply gives an empty object, hence an empty
    // device and nullopt.
    const QJsonObject route = ipJson({u"route"_s, u"get"_s, address}).at(0).toObject();
    const QString device = route.value(u"dev"_s).toString();
    if (device.isEmpty()) return std::nullopt;
    return HostPath{route.value(u"gateway"_s).toString(), device};
}

bool linkHasAddress(const QString &device) {
    const QJsonArray links = ipJson({u"address"_s, u"show"_s, u"dev"_s, device});
    // An unknown device or a failed query reads as an empty array and gives false.
    return !links.at(0).toObject().value(u"addr_info"_s).toArray().isEmpty();
}

bool linkHasDefaultRoute(const QString &device) {
    for (const char *family : {"-4", "-6"}) {
        const QStringList arguments{QString::fromLatin1(family), u"route"_s, u"show"_s, u"default"_s, u"dev"_s, device};
        // IPv6 is queried only when IPv4 has no default route on the device.
        if (!ipJson(arguments).isEmpty()) return true;
    }
    return false;
}

}  // namespace vantrel::wintools
