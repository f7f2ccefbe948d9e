#pragma once
// Runs a coroutine to completion from a plain test body.

#include <QCoroTask>

namespace vantrel::test {

template <typename T>
T await(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<> &&task) {
    QCoro::waitFor(std::move(task));
}

}  // namespace vantrel::test
