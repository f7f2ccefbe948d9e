#pragma once
// JSON as the client stores and exchanges it: nlohmann's ordered form, so that key order
// survives a read and a rewrite (stored files, request bodies). JSON is read at the edge of
// each subsystem, into records (`Session::fromJson`, `VantrelUpdateManifest::fromJson`),
// with the helpers below; state objects and screens work with the records.

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// The text form of the value under `key` when it is there and not null.
inline std::optional<QString> jsonTextOf(const Json &object, const char *key) {
    const auto value = jsonMember(object, key);
    if (!value) return std::nullopt;
    return jsonText(*value);
}

// True only when the value under `key` is the JSON boolean true.
inline bool jsonIsTrue(const Json &object, const char *key) {
    const auto value = jsonMember(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// "true", "1" and "yes" are true, "false", "0" and "no" false, compared as given (callers
// lower-case or trim first as their rule says); any other word is none.
inline std::optional<bool> boolFromWord(const QString &word) {
    using namespace Qt::StringLiterals;
    if (word == u"true"_s || word == u"1"_s || word == u"yes"_s) return true;
    if (word == u"false"_s || word == u"0"_s || word == u"no"_s) return false;
    return std::nullopt;
}

// Deeper nesting than this is refused while the text is read. Nothing the client reads
// nests more than a few levels, and a value nested without end would exhaust the stack of
// every recursive walk over it (copy, comparison, output).
inline constexpr int kMaximumJsonDepth = 64;

class JsonTooDeepError : public std::runtime_error {
public:
    JsonTooDeepError();
};

// Decodes text; throws Json::exception when it is not JSON and JsonTooDeepError when it
// nests deeper than kMaximumJsonDepth (found before any deeper level is built).
Json decodeJsonText(std::string_view text);

// Decodes text; nullopt when it is not JSON or nests too deep.
std::optional<Json> parseJson(const QString &text);

}  // namespace vantrel
