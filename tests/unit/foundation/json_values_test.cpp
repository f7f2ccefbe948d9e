// JSON as the client reads it: nesting is bounded while the text is read, so a value nested
// without end is refused instead of exhausting the stack of whatever walks it later.

#include "app/foundation/json_values.h"

#include <QString>

#include <gtest/gtest.h>

namespace vantrel {

using namespace Qt::StringLiterals;
namespace {

std::string nested(int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(JsonValues, NestingBeyondTheLimitIsRefusedWhileReading) {
    const Json deepest = decodeJsonText(nested(kMaximumJsonDepth));
    const Json copy = deepest;  // a copy walks the whole value
    EXPECT_EQ(copy, deepest);
    EXPECT_EQ(parseJson(QString::fromStdString("{\"a\":" + nested(kMaximumJsonDepth - 1) + "}")),
              decodeJsonText("{\"a\":" + nested(kMaximumJsonDepth - 1) + "}"));

    for (const int levels : {kMaximumJsonDepth + 1, 100000}) {
        SCOPED_TRACE(levels);
        EXPECT_THROW(decodeJsonText(nested(levels)), JsonTooDeepError);
        EXPECT_EQ(parseJson(QString::fromStdString(nested(levels))), std::nullopt);
    }
    // Objects count as lists do; an unclosed text deep enough is refused for its depth first.
    EXPECT_THROW(decodeJsonText(std::string(100000, '[')), JsonTooDeepError);
    std::string objects;
    for (int i = 0; i <= kMaximumJsonDepth; ++i) objects += "{\"a\":";
    EXPECT_THROW(decodeJsonText(objects), JsonTooDeepError);
    EXPECT_EQ(parseJson(u"not json"_s), std::nullopt);
}

}  // namespace
}  // namespace vantrel
