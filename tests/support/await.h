#pragma once
// Runs a coroutine to completion from a plain test body. An exception of the coroutine is
// thrown again here (waiting on a failed task directly would never return).

#include <QCoroTask>

#include <exception>
#include <optional>

namespace vantrel::test {
namespace detail {

template <typename T>
QCoro::Task<std::optional<T>> guarded(QCoro::Task<T> task, std::exception_ptr &error) {
    try {
        co_return co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<> guarded(QCoro::Task<> task, std::exception_ptr &error) {
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
}

}  // namespace detail

template <typename T>
T await(QCoro::Task<T> &&task) {
    std::exception_ptr error;
    std::optional<T> result = QCoro::waitFor(detail::guarded(std::move(task), error));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> &&task) {
    std::exception_ptr error;
    QCoro::waitFor(detail::guarded(std::move(task), error));
    if (error) std::rethrow_exception(error);
}

}  // namespace vantrel::test
