#pragma once
// Runs a coroutine to completion from a plain test body; an exception it throws is thrown
// again here.

#include <QCoroTask>

#include <exception>
#include <optional>

namespace vantrel::test {

template <typename T>
T await(QCoro::Task<T> &&task) {
    std::exception_ptr error;
    std::optional<T> value;
    auto run = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

inline void await(QCoro::Task<> &&task) {
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (error) std::rethrow_exception(error);
}

}  // namespace vantrel::test
