#pragma once
// The DNS servers of a tunnel, applied where its processes resolve names. Inside a mount
// namespace of its own (a client namespace's private mounts), /etc/resolv.conf there shows
// a file of the tunnel's, bound over it while the tunnel runs, so every process of that
// namespace asks the tunnel's servers and nothing outside changes. In the machine's own
// mount namespace the host's resolver manager takes them (resolvectl or resolvconf), or a
// note says why they were not applied. Removing undoes exactly what applying did.

#include "platform/wintools/tunnel_config.h"

#include <QString>

#include <optional>

namespace vantrel::wintools {

// The tunnel's resolver file: nameserver and search lines of its DNS.
QString tunnelResolvConf(const TunnelConfig &config);

std::optional<QString> applyTunnelDns(const QString &interfaceName, const TunnelConfig &config);
// Whether or not they were applied, and however the tunnel ended.
void removeTunnelDns(const QString &interfaceName);

}  // namespace vantrel::wintools
