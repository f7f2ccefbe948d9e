#include "app/foundation/json_values.h"

namespace vantrel {

JsonTooDeepError::JsonTooDeepError() : std::runtime_error("JSON nested deeper than " + std::to_string(kMaximumJsonDepth) + " levels") {}

Json decodeJsonText(std::string_view text) {
    // The parser itself keeps its nesting on the heap; the limit is checked as each object or
    // list opens, with the number of those already open.
    const Json::parser_callback_t refuseDeepNesting = [](int depth, Json::parse_event_t event, Json &) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= kMaximumJsonDepth) throw JsonTooDeepError();
        return true;
    };
    return Json::parse(text, refuseDeepNesting);
}

std::optional<Json> parseJson(const QString &text) {
    try {
        return decodeJsonText(utf8(text));
    } catch (const Json::exception &) {
    } catch (const JsonTooDeepError &) {}
    return std::nullopt;
}

}  // namespace vantrel
