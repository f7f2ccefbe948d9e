#pragma once
// When the tunnel service of WireGuard for Windows blocks everything that does not go
// through the tunnel: its configuration has exactly one peer, and that peer's AllowedIPs hold
// a whole address space (0.0.0.0/0 or ::/0). It then also lets port 53 reach only the
// configuration's DNS servers. Any other configuration runs without that firewall. The
// client reads the rule from the configuration a tunnel runs with; it never asks the service.

#include <QString>

namespace vantrel {

bool vantrelConfigBlocksUntunnelled(const QString &configText);
// The same of the file at `configPath` (Windows path text), read as the runtime status
// reads it; false when it cannot be read.
bool vantrelConfigFileBlocksUntunnelled(const QString &configPath);

}  // namespace vantrel
