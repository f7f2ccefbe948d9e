/*
 * Decides whether a WireGuard configuration text belongs to this service by pulling the host from
 * its first Endpoint line and looking it up in host sets. Those sets are built from the
 * catalogue's server hosts, an endpoint table and the current endpoint, both given at build time
 * as comma-separated settings and parsed once. normalizeProvisionedEndpoint rewrites Endpoint
 * lines that name a legacy address to the current one. Hosts are compared trimmed and lower-cased
 * on both sides.
 */
#include "app/servers/endpoint_checks.h"

#include "app/servers/servers_deployment.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Multiline makes ^ and $ match at each line; case-insensitive lets any spelling of the Endpoint
// key match.
constexpr auto kKeyOptions = QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption;

// Items are trimmed and blank ones dropped: "a, ,b" gives "a" and "b".
QStringList deployedList(const char *setting) {
    QStringList items;
    for (const QString &item : QString::fromUtf8(setting).split(u',')) {
        if (!item.trimmed().isEmpty()) items << item.trimmed();
    }
    return items;
}

// Server id → its endpoint hosts, from "id=host|host,id=host".
const QHash<QString, QStringList> &endpointTable() {
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> rows;
        for (const QString &row : deployedList(VANTREL_ENDPOINT_TABLE)) {
            // "x=h1|h2" gives id "x" with hosts "h1" and "h2"; hosts are trimmed later by addHost,
            // and a row without '=' yields one empty host that addHost drops.
            rows.insert(row.section(u'=', 0, 0).trimmed(), row.section(u'=', 1).split(u'|'));
        }
        return rows;
    }();
    return table;
}

const QString kCurrentEndpoint = QString::fromUtf8(VANTREL_CURRENT_ENDPOINT);

void addHost(QSet<QString> &hosts, const QString &host) {
    // Lower-cased to match the form _endpointHostFromConfig returns.
    const QString clean = host.trimmed().toLower();
    if (!clean.isEmpty()) hosts.insert(clean);
}

}  // namespace

QString normalizeProvisionedEndpoint(const QString &text) {
    static const QRegularExpression legacy = [] {
        QStringList addresses;
        for (const QString &address : deployedList(VANTREL_LEGACY_ENDPOINTS)) addresses << QRegularExpression::escape(address);
        return QRegularExpression(u"(^\\s*Endpoint\\s*=\\s*)("_s + addresses.join(u'|') + u")(:\\d+\\s*$)"_s, kKeyOptions);
    }();
    // With no legacy addresses the pattern's alternation would be empty, so the text is returned
    // unchanged.
    if (deployedList(VANTREL_LEGACY_ENDPOINTS).isEmpty()) return text;
    // "Endpoint = <legacy>:51820" becomes "Endpoint = <current>:51820"; groups 1 and 3 keep the
    // key, spacing, port and line end.
    return QString(text).replace(legacy, u"\\1"_s + kCurrentEndpoint + u"\\3"_s);
}

std::optional<QString> _readConfigField(const QString &text) {
    // The lazy capture with a trailing \s*$ leaves out trailing spaces; only the first matching
    // line is read.
    static const QRegularExpression line(u"^\\s*Endpoint\\s*=\\s*(.+?)\\s*$"_s, kKeyOptions);
    const QString value = line.match(text).captured(1).trimmed();
    if (value.isEmpty()) return std::nullopt;
    return value;
}

std::optional<QString> _endpointHostFromConfig(const QString &text) {
    const QString value = _readConfigField(text).value_or(QString()).toLower().trimmed();
    if (value.isEmpty()) return std::nullopt;
    const qsizetype close = value.indexOf(u']');
    // "[fe80::1]:51820" has its bracket at 9 and gives "fe80::1"; close > 1 keeps "[]" from
    // counting as a bracketed host.
    if (value.startsWith(u'[') && close > 1) return value.mid(1, close - 1);
    const qsizetype colon = value.lastIndexOf(u':');
    // "host:51820" gives "host"; a value without a colon is returned whole.
    if (colon > 0) return value.left(colon);
    return value;
}

QSet<QString> _knownEndpointHostsForServer(const ServerLocation &server) {
    QSet<QString> hosts;
    addHost(hosts, server.host.value_or(QString()));
    // The catalogue's own host plus the table row for this id; empty hosts are dropped.
    for (const QString &host : endpointTable().value(server.id)) addHost(hosts, host);
    return hosts;
}

QSet<QString> _knownEndpointHostsForAllServers(const QList<ServerLocation> &servers) {
    QSet<QString> hosts;
    for (const ServerLocation &server : servers) {
        // The automatic entry adds no hosts of its own; the whole table and the current endpoint
        // are added below anyway.
        if (!server.autoMode) hosts.unite(_knownEndpointHostsForServer(server));
    }
    for (const QStringList &row : endpointTable()) {
        for (const QString &host : row) addHost(hosts, host);
    }
    addHost(hosts, kCurrentEndpoint);
    return hosts;
}

bool _configLooksLikeSupportedLocalServer(const QString &text, const QList<ServerLocation> &servers) {
    const std::optional<QString> host = _endpointHostFromConfig(text);
    if (!host) return false;
    const QString foreignHost = QString::fromUtf8(VANTREL_FOREIGN_ENDPOINT_HOST);
    // The foreign host is searched anywhere in the text, not only on the Endpoint line; an empty
    // setting turns this check off.
    if (!foreignHost.isEmpty() && text.contains(foreignHost, Qt::CaseInsensitive)) return false;
    // Obfuscation parameters of a WireGuard fork: not a configuration this client can run.
    if (text.contains(u"\n    S1 ="_s) || text.contains(u"\r\n    S1 ="_s)) return false;
    return _knownEndpointHostsForAllServers(servers).contains(*host);
}

bool _configMatchesServer(const ServerLocation &server, const QString &text, const QList<ServerLocation> &servers) {
    const std::optional<QString> host = _endpointHostFromConfig(text);
    if (!host) return false;
    // The automatic entry, or a server without a host, accepts any known host; any other server
    // accepts only its own, so another server's configuration does not match.
    if (server.autoMode || server.host.value_or(QString()).trimmed().isEmpty())
        return _knownEndpointHostsForAllServers(servers).contains(*host);
    return _knownEndpointHostsForServer(server).contains(*host);
}

}  // namespace vantrel
