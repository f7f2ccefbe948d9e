#pragma once
// A runtime status snapshot as one JSON object: every field, the derived values and the
// log summary. The command-line front end prints it; tests read it.

#include "app/backend/wireguard_runtime_status.h"

#include <QJsonObject>

namespace vantrel {

QJsonObject vantrelRuntimeStatusJson(const WireGuardRuntimeStatus &status);

}  // namespace vantrel
