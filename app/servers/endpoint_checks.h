#pragma once
// How the client tells that a WireGuard configuration belongs to a server of this service:
// its Endpoint host must be one the service is known to use (the catalogue's hosts, the
// built-in endpoint table, the current address). Legacy addresses of the first server are
// rewritten to the current one wherever a configuration enters the client.

#include "app/servers/server_location.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vantrel {

// Every Endpoint line whose host is a legacy address gets the current address; key
// spelling, spacing, port and line end stay.
QString normalizeProvisionedEndpoint(const QString &text);

// The value of the first Endpoint line, trimmed; none when absent or empty.
std::optional<QString> _readConfigField(const QString &text);
// The Endpoint's host, lower-cased, without port or IPv6 brackets.
std::optional<QString> _endpointHostFromConfig(const QString &text);

QSet<QString> _knownEndpointHostsForServer(const ServerLocation &server);
// Of every non-automatic server of `servers`, the whole built-in table and the current address.
QSet<QString> _knownEndpointHostsForAllServers(const QList<ServerLocation> &servers);

// Not a configuration of another service, not an obfuscated one, and an endpoint this
// service uses.
bool _configLooksLikeSupportedLocalServer(const QString &text, const QList<ServerLocation> &servers);
// The endpoint is one of `server`'s (any known one for the automatic entry or a server
// without a host).
bool _configMatchesServer(const ServerLocation &server, const QString &text, const QList<ServerLocation> &servers);

}  // namespace vantrel
