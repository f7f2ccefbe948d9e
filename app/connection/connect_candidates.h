#pragma once
// Which servers a connect tries, and in which order: the user's choice first when it can be
// used, then every other ready server by score. A ready server is one this client can
// start (available, its client configuration ready, WireGuard over UDP). The automatic
// choice tries the ready servers by score, or, with none ready, the server the catalogue's
// route decision recommends, or the built-in candidate that lets the service choose.

#include "app/servers/server_catalogue.h"
#include "app/servers/server_location.h"

#include <QList>
#include <QString>

namespace vantrel {

// What ordering reads of the shell: its server list, the choice and the route decision.
struct CandidateInputs {
    QList<ServerLocation> servers;
    ServerLocation selected;
    RouteDecision routeDecision;
};

// Higher is better: health (50 when unknown), +20 when ready, +30..40 when the route
// decision recommends it, minus a latency penalty of one point per 25 ms, at most 40.
int _serverConnectScore(const ServerLocation &server, const RouteDecision &decision);

// The recommended server when it can be used, else the built-in automatic candidate.
ServerLocation _backendAutoCandidate(const CandidateInputs &inputs);

// Empty only for a manual choice while no server at all is ready.
QList<ServerLocation> _connectCandidatesForCurrentSelection(const CandidateInputs &inputs);

// Why a server cannot be connected, in words for the user.
QString _serverUnsupportedReason(const ServerLocation &server);

}  // namespace vantrel
