#pragma once
// JSON as the client stores and exchanges it: nlohmann's ordered form, so that key order
// survives a read and a rewrite (stored files, request bodies).

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vantrel {

using Json = nlohmann::ordered_json;

inline std::string utf8(const QString &text) {
    return text.toStdString();
}

inline QString fromUtf8(const std::string &text) {
    return QString::fromStdString(text);
}

// The text form of a value: a string as it is, null as empty, anything else as JSON text
// (numbers as they were written: 5 is "5", 2.0 is "2.0").
inline QString jsonText(const Json &value) {
    if (value.is_string()) return fromUtf8(value.get<std::string>());
    if (value.is_null()) return {};
    return fromUtf8(value.dump());
}

// The value under `key` of an object when it is there and not null.
inline std::optional<Json> jsonMember(const Json &object, const char *key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return *found;
}

// Decodes text; nullopt when it is not JSON.
inline std::optional<Json> parseJson(const QString &text) {
    Json value = Json::parse(utf8(text), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace vantrel
