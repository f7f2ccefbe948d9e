/*
 * Registers client devices in the shared JSON state and answers whether a user owns a device
 * identifier. bootstrap validates the identifier and refuses with 409 one held by another user.
 * Otherwise it creates the record the first time it is seen and refreshes the labels and
 * lastSeenAt on every call. It then returns the device with the user's verification flags and
 * subscription view. ownedDevice is the lookup for other handlers: it returns a pointer into the
 * state, or null with the refusal reply filled in.
 */
#include "devices.h"

#include "accounts.h"
#include "billing.h"

namespace vantrel::devstack {
namespace {

const char *const kAttachedElsewhere = "device attached to another user";

// Free text from the client kept short and printable before it is stored.
std::string cleanLabel(const std::string &text) {
    std::string clean;
    // Bytes below 0x20 and DEL are dropped and all others are kept, so "x\ny" is stored as "xy".
    for (char c : trimmed(text))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean += c;
    // The cleaned label is cut to its first 120 bytes.
    return clean.substr(0, 120);
}

}  // namespace

std::optional<std::string> validDeviceUid(const std::string &text) {
    const std::string uid = trimmed(text);
    // Length is counted in bytes after trimming: 128 passes and 129 is refused.
    if (uid.empty() || uid.size() > 128) return std::nullopt;
    for (char c : uid)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    return uid;
}

Reply Devices::bootstrap(const std::string &userId, const Json &body) {
    const auto uid = validDeviceUid(textOf(body, "deviceUid"));
    if (!uid) return errorReply(400, "deviceUid required");
    if (!_state.contains("devices")) _state["devices"] = Json::object();
    Json &devices = _state["devices"];
    const std::string now = isoUtc(_context.now());
    // An identifier registered to a different user is refused before anything is written, so the
    // other owner's record stays untouched.
    if (devices.contains(*uid) && textOf(devices[*uid], "userId") != userId) {
        _context.note("bootstrap conflict device=" + *uid);
        return errorReply(409, kAttachedElsewhere);
    }
    // registeredAt is set only on the first bootstrap; later calls keep it and overwrite the
    // labels and lastSeenAt.
    if (!devices.contains(*uid)) devices[*uid] = Json{{"userId", userId}, {"registeredAt", now}};
    Json &device = devices[*uid];
    device["deviceName"] = cleanLabel(textOf(body, "deviceName"));
    device["platform"] = cleanLabel(textOf(body, "platform"));
    device["appVersion"] = cleanLabel(textOf(body, "appVersion"));
    device["releaseChannel"] = cleanLabel(textOf(body, "releaseChannel"));
    device["lastSeenAt"] = now;

    // The result of findUser is dereferenced unchecked, so userId must name an existing user.
    const Json &user = *findUser(_state, userId);
    Json view{{"deviceUid", *uid}};
    // The stored userId is left out of the reply, and deviceUid is added in its place.
    for (const auto &[key, value] : device.items())
        if (key != "userId") view[key] = value;
    return okReply(Json{{"ok", true},
                        {"device", view},
                        {"user", Json{{"email", user["email"]},
                                      {"emailVerified", user.value("emailVerified", false)},
                                      {"phoneVerified", user.value("phoneVerified", false)}}},
                        {"subscription", subscriptionView(user, _context.now())}});
}

Json *Devices::ownedDevice(const std::string &userId, const std::string &deviceUid, Reply &refusal) {
    // Checking contains before indexing keeps the lookup from inserting empty entries into the
    // state, which the non-const operator[] would do.
    if (!_state.contains("devices") || !_state["devices"].contains(deviceUid)) {
        refusal = errorReply(409, "device not registered; bootstrap it first");
        return nullptr;
    }
    Json &device = _state["devices"][deviceUid];
    if (textOf(device, "userId") != userId) {
        refusal = errorReply(409, kAttachedElsewhere);
        return nullptr;
    }
    return &device;
}

}  // namespace vantrel::devstack
