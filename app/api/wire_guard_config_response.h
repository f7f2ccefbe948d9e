#pragma once
// The API's answer to a configuration request: the WireGuard configuration text and the
// server it was made for.

#include "app/foundation/json_values.h"

#include <QString>

namespace vantrel {

struct WireGuardConfigResponse {
    QString configText;  // not trimmed
    QString serverId;
    QString serverTitle;
    Json adGate = Json::object();  // kept as the server sent it; not used further

    static WireGuardConfigResponse fromJson(const Json &object) {
        const auto inner = [&object](const char *objectKey, const char *key) -> std::optional<Json> {
            const auto holder = jsonMember(object, objectKey);
            return holder && holder->is_object() ? jsonMember(*holder, key) : std::nullopt;
        };
        const auto firstText = [](std::initializer_list<std::optional<Json>> candidates) -> std::optional<QString> {
            for (const auto &candidate : candidates) {
                if (candidate) return jsonText(*candidate);
            }
            return std::nullopt;
        };
        WireGuardConfigResponse response;
        response.configText = firstText({jsonMember(object, "configText"), jsonMember(object, "config")}).value_or(QString());
        response.serverId = firstText({jsonMember(object, "serverId"), inner("server", "id"), inner("endpointAssignment", "serverId")})
                                .value_or(QString())
                                .trimmed();
        response.serverTitle = firstText({inner("server", "name"), inner("server", "title")}).value_or(response.serverId).trimmed();
        if (const auto adGate = jsonMember(object, "adGate"); adGate && adGate->is_object()) response.adGate = *adGate;
        return response;
    }
};

}  // namespace vantrel
