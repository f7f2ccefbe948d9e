#pragma once
// The answer of every API operation: ok with data, or a Russian message ready to show.

#include "app/foundation/json_values.h"

#include <QString>

#include <optional>

namespace vantrel {

template <typename T>
struct ApiResult {
    bool ok = false;
    std::optional<T> data;         // present when ok
    std::optional<QString> error;  // present when not ok

    static ApiResult success(T value) { return ApiResult{true, std::move(value), std::nullopt}; }
    static ApiResult failure(QString message) { return ApiResult{false, std::nullopt, std::move(message)}; }
};

}  // namespace vantrel
