/*
 * Builds ServerLocation values from three sources: catalogue JSON, the built-in fallback rows
 * paired with build-supplied ids and hosts, and the automatic entry. fromCatalogJson reads each
 * field with a default, so a missing key leaves the struct default in place or uses a derived
 * value. isCurrentClientReady decides which servers can be chosen. The two vantrelPublicServer
 * functions turn an entry into the title and subtitle a user sees.
 */
#include "app/servers/server_location.h"

#include "app/servers/servers_deployment.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cmath>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// The three automatic variants differ only in subtitle and status. All of them share the id "auto"
// and set autoMode, which catalogue merging and the public title and subtitle check.
ServerLocation automaticEntry(const QString &subtitle, const QString &status) {
    ServerLocation entry;
    entry.id = u"auto"_s;
    entry.title = u"Авто"_s;
    entry.subtitle = subtitle;
    entry.autoMode = true;
    entry.status = status;
    return entry;
}

struct FallbackServer {
    QStringView title;
    QStringView subtitle;
    QStringView country;
    QStringView city;
    qint64 latencyMs;
};

// These rows are paired by position with the comma-separated entries of VANTREL_FALLBACK_SERVERS;
// latency and place come only from this table.
constexpr std::array<FallbackServer, 3> kFallbackServers{{
    {u"Netherlands #1", u"Netherlands", u"NL", u"Amsterdam", 44},
    {u"Netherlands #2", u"Netherlands", u"NL", u"Amsterdam", 58},
    {u"London #1", u"United Kingdom", u"GB", u"London", 72},
}};

// A number of the catalogue, truncated towards zero; anything else is none.
std::optional<qint64> wholeNumber(const Json &object, const char *key) {
    // Examples: 44.7 gives 44, -3.9 gives -3, and a string "44" gives none.
    const auto value = jsonMember(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return qint64(std::trunc(value->get<double>()));
}

// Only an explicit boolean false counts. A missing key, null or a string "false" does not, so the
// flags read through this default to true.
bool isJsonFalse(const Json &object, const char *key) {
    const auto value = jsonMember(object, key);
    return value && value->is_boolean() && !value->get<bool>();
}

// Keys are tried in order, and the first one for which jsonTextOf yields a value wins.
std::optional<QString> firstPresentText(const Json &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        if (auto text = jsonTextOf(object, key)) return text;
    }
    return std::nullopt;
}

// "Amsterdam" and "NL" give "Amsterdam • NL". An empty part is left out together with the
// separator, and two empty parts give an empty string.
QString placeSubtitle(const QString &city, const QString &country) {
    QStringList parts;
    for (const QString &part : {city, country}) {
        if (!part.isEmpty()) parts << part;
    }
    return parts.join(u" • "_s);
}

// endpoint.host is preferred. If endpoint is not an object or has no host, the flat endpointHost
// key is read instead.
std::optional<QString> endpointHost(const Json &object) {
    const auto endpoint = jsonMember(object, "endpoint");
    if (endpoint && endpoint->is_object()) {
        if (auto host = jsonTextOf(*endpoint, "host")) return host;
    }
    return jsonTextOf(object, "endpointHost");
}

// The first protocol when "protocols" is a non-empty list that starts with an object.
std::optional<Json> firstProtocol(const Json &object) {
    const auto protocols = jsonMember(object, "protocols");
    if (!protocols || !protocols->is_array() || protocols->empty() || !protocols->front().is_object()) return std::nullopt;
    return protocols->front();
}

// Hosting, protocol and test words that mean nothing to a user, removed in this order.
const std::array<QRegularExpression, 8> &technicalWords() {
    // The patterns are compiled once, on the first call, and matched case-insensitively as whole
    // words through the \b anchors.
    static const std::array<QRegularExpression, 8> patterns = [] {
        const char *words[] = {R"(\bRU\s*VDS\b)",      R"(\bRUVDS\b)",    R"(\bTimeWeb\b)",       R"(\bWireGuard\b)",
                               R"(\bwireguard_udp\b)", R"(\bendpoint\b)", R"(\bhidden\s+test\b)", R"(\bVPN[-\s]*node\b)"};
        std::array<QRegularExpression, 8> compiled;
        for (std::size_t i = 0; i < compiled.size(); ++i) {
            compiled[i] = QRegularExpression(QString::fromLatin1(words[i]), QRegularExpression::CaseInsensitiveOption);
        }
        return compiled;
    }();
    return patterns;
}

}  // namespace

ServerLocation ServerLocation::fromCatalogJson(const Json &object) {
    ServerLocation server;
    // The id may come back empty here; catalogServers then drops the server.
    server.id = jsonTextOf(object, "id").value_or(QString());
    server.title = firstPresentText(object, {"title", "name"}).value_or(u"VPN-узел Vantrel"_s);
    server.country = jsonTextOf(object, "country").value_or(QString());
    server.city = jsonTextOf(object, "city").value_or(QString());
    // A derived subtitle is used only when the key is absent. For example, city "London" with
    // country "GB" and no subtitle gives "London • GB".
    server.subtitle = jsonTextOf(object, "subtitle").value_or(placeSubtitle(server.city, server.country));
    server.host = endpointHost(object);
    server.latencyMs = wholeNumber(object, "latencyMs");
    server.healthScore = wholeNumber(object, "healthScore");
    server.status = jsonTextOf(object, "status").value_or(u"unknown"_s);
    // A server is unavailable when "available" is explicitly false or when its status is exactly
    // "disabled".
    server.available = !isJsonFalse(object, "available") && server.status != u"disabled"_s;
    if (const auto protocol = firstProtocol(object)) {
        const auto code = jsonTextOf(*protocol, "code");
        // Only the first protocol is read. Its title falls back to its code and then to the
        // default title. A protocol without a code keeps the default code, so it still passes
        // isCurrentClientReady.
        server.protocolTitle = jsonTextOf(*protocol, "title").value_or(code.value_or(server.protocolTitle));
        server.protocolCode = code.value_or(server.protocolCode);
    }
    server.clientConfigReady = !isJsonFalse(object, "clientConfigReady");
    return server;
}

bool ServerLocation::isCurrentClientReady() const {
    // The code must equal "wireguard_udp" exactly. A server whose first protocol names any other
    // code cannot be selected, however healthy it is.
    return available && clientConfigReady && protocolCode == u"wireguard_udp"_s;
}

ServerLocation ServerLocation::automaticFromCatalog() {
    return automaticEntry(u"Самый здоровый VPN-узел из каталога"_s, u"healthy"_s);
}

ServerLocation ServerLocation::automaticFromLocalList() {
    return automaticEntry(u"Самый здоровый VPN-узел из локального списка"_s, u"healthy"_s);
}

ServerLocation ServerLocation::automaticInitialSelection() {
    return automaticEntry(u"Самый здоровый VPN-узел из локального списка"_s, u"unknown"_s);
}

// Each entry has the form id=host. A pair "a=h=x" gives id "a" and host "h=x", because the host is
// everything after the first '='. A row without a pair gets an empty id, which
// _mergeServerCatalogs later drops, and entries beyond the third row are ignored.
QList<ServerLocation> vantrelFallbackServerCatalog() {
    const QStringList deployed = QString::fromUtf8(VANTREL_FALLBACK_SERVERS).split(u',');
    QList<ServerLocation> catalog{ServerLocation::automaticFromLocalList()};
    for (std::size_t index = 0; index < kFallbackServers.size(); ++index) {
        const FallbackServer &row = kFallbackServers[index];
        const QString pair = index < std::size_t(deployed.size()) ? deployed[qsizetype(index)] : QString();
        ServerLocation server;
        server.id = pair.section(u'=', 0, 0).trimmed();
        server.host = pair.section(u'=', 1).trimmed();
        server.title = row.title.toString();
        server.subtitle = row.subtitle.toString();
        server.country = row.country.toString();
        server.city = row.city.toString();
        server.latencyMs = row.latencyMs;
        server.status = u"healthy"_s;
        // Built-in servers keep the defaults for available, protocol and clientConfigReady, so
        // each of them passes isCurrentClientReady.
        server.healthScore = 100;
        catalog.append(server);
    }
    return catalog;
}

QString vantrelPublicServerTitle(const ServerLocation &server) {
    // The automatic entry's title is returned as set, without any cleaning.
    if (server.autoMode) return server.title;
    static const QRegularExpression whiteSpace(u"\\s+"_s);
    static const QRegularExpression spaceBeforeHash(u"\\s+#"_s);
    static const QRegularExpression edgeDashes(u"^[\\s\\-•]+|[\\s\\-•]+$"_s);
    QString title = server.title.trimmed();
    // The steps run in order: the words are removed, runs of whitespace collapse, and leftover
    // dashes or bullets at either edge are cut. For example, "Amsterdam - WireGuard" becomes
    // "Amsterdam -" and then "Amsterdam".
    for (const QRegularExpression &word : technicalWords()) title.remove(word);
    title = title.replace(whiteSpace, u" "_s).replace(spaceBeforeHash, u" #"_s).trimmed();
    title = title.remove(edgeDashes).trimmed();
    // The generic title is also used when the title was only the brand word, in any case.
    if (title.isEmpty() || title.compare(u"vantrel"_s, Qt::CaseInsensitive) == 0) return u"Сервер"_s;
    return title;
}

QString vantrelPublicServerSubtitle(const ServerLocation &server, bool includeUnavailable) {
    if (server.autoMode) return u"Автовыбор"_s;
    if (includeUnavailable && !server.isCurrentClientReady()) return u"Недоступен"_s;
    // A latency of 44 gives "44 ms"; a server without latency gets an empty subtitle.
    return server.latencyMs ? QString::number(*server.latencyMs) + u" ms"_s : QString();
}

}  // namespace vantrel
