#pragma once
// What every handler of the development API answers: a status and a JSON body, or raw bytes
// for file downloads, which may be sent in paced pieces. Errors carry {"detail": text}, the
// shape the client's messages expect.

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace vantrel::devstack {

using Json = nlohmann::ordered_json;

// A raw body sent in `pieces` parts of about equal size with `pause` before each part after
// the first, so a client sees it arrive over time (its progress, its patience) however fast
// the machine is.
struct BodyPacing {
    int pieces = 1;
    std::chrono::milliseconds pause{0};
};

struct Reply {
    int status = 200;
    Json body = Json::object();
    std::optional<std::string> rawBody;  // sent as is with contentType when present
    std::string contentType = "application/json; charset=utf-8";
    std::optional<long long> retryAfterSeconds;  // sent as Retry-After when present
    std::optional<BodyPacing> pacing;            // for rawBody; at once when absent

    bool ok() const { return status >= 200 && status < 300; }
};

inline Reply okReply(Json body) {
    return Reply{200, std::move(body), std::nullopt, "application/json; charset=utf-8", std::nullopt, std::nullopt};
}

inline Reply errorReply(int status, const std::string &detail) {
    return Reply{status, Json{{"detail", detail}}, std::nullopt, "application/json; charset=utf-8", std::nullopt, std::nullopt};
}

// Text of a JSON value when it is a string, else empty.
inline std::string textOf(const Json &object, const char *key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace vantrel::devstack
