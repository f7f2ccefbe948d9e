#pragma once
// Devices: a device identifier belongs to the first account that bootstraps it; another
// account presenting the same identifier gets the "device attached to another user"
// conflict, after which the client rotates its identifier.
//
// State: "devices" (device uid -> {userId, deviceName, platform, appVersion, releaseChannel,
// registeredAt, lastSeenAt}).

#include "service_context.h"

#include <optional>
#include <string>

namespace vantrel::devstack {

// Trimmed, 1 to 128 characters, no control characters; none otherwise.
std::optional<std::string> validDeviceUid(const std::string &text);

class Devices {
public:
    Devices(Json &state, const ServiceContext &context) : _state(state), _context(context) {}

    Reply bootstrap(const std::string &userId, const Json &body);
    // The device the user registered under this identifier, or the refusal to answer.
    Json *ownedDevice(const std::string &userId, const std::string &deviceUid, Reply &refusal);

private:
    Json &_state;
    const ServiceContext &_context;
};

}  // namespace vantrel::devstack
