#pragma once
// The server list as the catalogue answer and the built-in fallback make it: merging two
// lists by id, reading the service's route decision, and the list and selection that follow
// one catalogue answer. Pure functions; CatalogueState keeps their results.

#include "app/api/api_result.h"
#include "app/servers/server_location.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

// The server the service's resilience logic would pick, as the last catalogue named it.
struct RouteDecision {
    std::optional<QString> serverId;
    std::optional<QString> protocol;
    std::optional<qint64> score;
    std::optional<QString> confidence;

    static RouteDecision fromCatalogJson(const Json &catalog);
    bool operator==(const RouteDecision &) const = default;
};

// Each trimmed, non-empty id once, the first occurrence winning; the local automatic entry
// in front when neither list has one.
QList<ServerLocation> _mergeServerCatalogs(const QList<ServerLocation> &first, const QList<ServerLocation> &second);

// The same list for every update channel.
QList<ServerLocation> _fallbackServerCatalogForCurrentChannel();

struct CatalogueOutcome {
    QList<ServerLocation> servers;
    ServerLocation selected;
    RouteDecision routeDecision;
};

// What a catalogue answer (or its failure) makes of the current list and selection. A
// failure never empties the list: the fallback servers and the ones known so far stay.
CatalogueOutcome applyCatalogAnswer(const ApiResult<Json> &answer, const QList<ServerLocation> &current, const ServerLocation &selected);

}  // namespace vantrel
