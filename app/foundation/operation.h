#pragma once
// Stand-in until the structure branch lands: the few calls of its operation helpers this
// branch uses, with the same names, so only the include changes at the merge.

#include "app/core/client_log.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace vantrel {

inline QString errorText(const std::exception_ptr &error) {
    if (!error) return QStringLiteral("Unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

template <typename T>
struct Caught {
    std::optional<T> value;
    std::exception_ptr error;
    explicit operator bool() const { return !error; }
};

template <>
struct Caught<void> {
    std::exception_ptr error;
    explicit operator bool() const { return !error; }
};

template <typename T>
QCoro::Task<Caught<T>> catching(QCoro::Task<T> task) {
    Caught<T> caught;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            caught.value.emplace(co_await std::move(task));
        }
    } catch (...) {
        caught.error = std::current_exception();
    }
    co_return caught;
}

inline QCoro::Task<> runDetached(QString name, QCoro::Task<> task) {
    const Caught<void> outcome = co_await catching(std::move(task));
    if (!outcome) co_await appendCorlixClientLog(name + QStringLiteral(" exception=") + errorText(outcome.error));
}

inline void startDetached(QString name, QCoro::Task<> task) {
    runDetached(std::move(name), std::move(task));
}

inline QString stackTraceLine(int = 0) {
    return {};
}

class OperationHost {
public:
    virtual ~OperationHost() = default;
    virtual void toast(const QString &text) = 0;
    virtual QCoro::Task<> refreshTunnelState() = 0;
};

class OwnerGuard {
public:
    explicit OwnerGuard(QObject *owner) : _owner(owner) {}
    bool alive() const { return !_owner.isNull(); }
    explicit operator bool() const { return alive(); }

private:
    QPointer<QObject> _owner;
};

struct UserOperation {
    QString name;
    QString failurePrefix;
    std::function<void()> finished;
};

using UserOperationBody = std::function<QCoro::Task<>(OwnerGuard alive)>;

inline QCoro::Task<> runUserOperation(OperationHost &host, QObject *owner, UserOperation operation, UserOperationBody body) {
    OwnerGuard alive(owner);
    const Caught<void> outcome = co_await catching(body(alive));
    if (!outcome) {
        co_await appendCorlixClientLog(operation.name + QStringLiteral(" exception=") + errorText(outcome.error));
        if (alive) {
            host.toast(operation.failurePrefix + errorText(outcome.error));
            co_await host.refreshTunnelState();
        }
    }
    if (alive && operation.finished) operation.finished();
}

inline void startUserOperation(OperationHost &host, QObject *owner, UserOperation operation, UserOperationBody body) {
    startDetached(operation.name, runUserOperation(host, owner, std::move(operation), std::move(body)));
}

}  // namespace vantrel
