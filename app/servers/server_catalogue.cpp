/*
 * Turns a catalogue answer into the server list, the selected server and the service's route
 * decision. applyCatalogAnswer is the entry point and calls every other function here. A failed
 * answer merges the built-in fallback list with the servers known so far. A good answer puts the
 * catalogue's automatic entry in front of the servers it lists, or in front of the fallback
 * servers when it lists none. The selection is then matched by id, and the function returns a new
 * list and selection without keeping any state of its own.
 */
#include "app/servers/server_catalogue.h"

#include <QSet>

#include <algorithm>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

// Every automatic entry carries this id, and _mergeServerCatalogs checks for it to decide whether
// to prepend the local automatic entry.
const QString kAutoId = u"auto"_s;

// Keeps every entry whose autoMode is false, in order, so that a list can be merged without
// bringing an old automatic entry along.
QList<ServerLocation> withoutAutomatic(const QList<ServerLocation> &servers) {
    QList<ServerLocation> rest;
    std::copy_if(servers.cbegin(), servers.cend(), std::back_inserter(rest), [](const ServerLocation &s) { return !s.autoMode; });
    return rest;
}

// An object under `key` of an object; an empty object otherwise.
Json objectUnder(const Json &holder, const char *key) {
    // Calls are chained in RouteDecision::fromCatalogJson, so a level that is missing or not an
    // object at any depth gives an empty object, and every later lookup then finds nothing.
    const auto value = jsonMember(holder, key);
    return value && value->is_object() ? *value : Json::object();
}

// A missing or blank value gives none; text with spaces around it, such as " udp ", gives "udp".
std::optional<QString> nonEmptyTrimmed(const Json &object, const char *key) {
    const QString text = jsonTextOf(object, key).value_or(QString()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The entry with the selection's id, else the first one.
ServerLocation keptSelection(const QList<ServerLocation> &servers, const ServerLocation &selected) {
    // The list must not be empty because first() is called on it. Every caller passes a list that
    // starts with an automatic entry, so a selection that is no longer listed falls back to that
    // entry.
    const auto same = std::find_if(servers.cbegin(), servers.cend(), [&](const ServerLocation &s) { return s.id == selected.id; });
    return same != servers.cend() ? *same : servers.first();
}

// A missing or non-array "servers" key gives an empty list, which applyCatalogAnswer reads as "the
// catalogue lists no servers". Duplicate ids are not removed here.
QList<ServerLocation> catalogServers(const Json &catalog) {
    QList<ServerLocation> servers;
    const auto list = jsonMember(catalog, "servers");
    if (!list || !list->is_array()) return servers;
    for (const Json &item : *list) {
        if (!item.is_object()) continue;
        ServerLocation server = ServerLocation::fromCatalogJson(item);
        // The id is only checked in trimmed form; the server keeps it exactly as the catalogue
        // sent it.
        if (!server.id.trimmed().isEmpty()) servers.append(server);
    }
    return servers;
}

}  // namespace

RouteDecision RouteDecision::fromCatalogJson(const Json &catalog) {
    // The path is resilience.routeDecision.selected. If any level is absent, every field of the
    // decision stays empty.
    const Json selected = objectUnder(objectUnder(objectUnder(catalog, "resilience"), "routeDecision"), "selected");
    RouteDecision decision;
    decision.serverId = nonEmptyTrimmed(selected, "serverId");
    decision.protocol = nonEmptyTrimmed(selected, "protocol");
    decision.confidence = nonEmptyTrimmed(selected, "confidence");
    // The cast truncates towards zero, so 87.9 becomes 87. A score that is not a number leaves the
    // field empty.
    if (const auto score = jsonMember(selected, "score"); score && score->is_number()) decision.score = qint64(score->get<double>());
    return decision;
}

// The first list wins on duplicate ids, compared after trimming. For example, first [auto, a, b]
// and second [b, c] give [auto, a, b from first, c]. Entries whose trimmed id is empty are
// dropped.
QList<ServerLocation> _mergeServerCatalogs(const QList<ServerLocation> &first, const QList<ServerLocation> &second) {
    QList<ServerLocation> merged;
    QSet<QString> seen;
    for (const QList<ServerLocation> *list : {&first, &second}) {
        for (const ServerLocation &server : *list) {
            const QString id = server.id.trimmed();
            if (id.isEmpty() || seen.contains(id)) continue;
            seen.insert(id);
            merged.append(server);
        }
    }
    if (!seen.contains(kAutoId)) merged.prepend(ServerLocation::automaticFromLocalList());
    return merged;
}

QList<ServerLocation> _fallbackServerCatalogForCurrentChannel() {
    return vantrelFallbackServerCatalog();
}

CatalogueOutcome applyCatalogAnswer(const ApiResult<Json> &answer, const QList<ServerLocation> &current, const ServerLocation &selected) {
    // The automatic entry of the current list is stripped so that only the entry built in this
    // call survives.
    const QList<ServerLocation> known = withoutAutomatic(current);
    // Failure means the call was not ok, returned no data, or returned data that is not an object.
    // The fallback list comes first so that its servers win on id clashes, and the route decision
    // is reset to empty.
    if (!answer.ok || !answer.data || !answer.data->is_object()) {
        const QList<ServerLocation> servers = _mergeServerCatalogs(_fallbackServerCatalogForCurrentChannel(), known);
        return {servers, keptSelection(servers, selected), RouteDecision{}};
    }
    QList<ServerLocation> servers{ServerLocation::automaticFromCatalog()};
    const QList<ServerLocation> listed = catalogServers(*answer.data);
    if (listed.isEmpty()) {
        // Both inner lists lose their automatic entries. The merge then prepends the local
        // automatic entry, and the outer withoutAutomatic strips it again, so only the catalogue's
        // automatic entry leads the list.
        servers += withoutAutomatic(_mergeServerCatalogs(withoutAutomatic(_fallbackServerCatalogForCurrentChannel()), known));
    } else {
        servers += listed;
    }
    ServerLocation chosen = keptSelection(servers, selected);
    // A listed server that this client cannot use gives way to the first entry, which is the
    // catalogue's automatic entry.
    if (!chosen.autoMode && !chosen.isCurrentClientReady()) chosen = servers.first();
    return {servers, chosen, RouteDecision::fromCatalogJson(*answer.data)};
}

}  // namespace vantrel
