/*
 * Implements the error text and the frames for detached and user-started work. A user operation is
 * runUserOperation started through startDetached, so even a failure in its own reporting still
 * reaches the client log. catching turns a throw into a value, which lets the failure paths
 * co_await the log writes.
 */
#include "app/foundation/operation.h"

#include "app/foundation/client_log.h"
#include "app/foundation/stack_trace.h"

namespace vantrel {

using namespace Qt::StringLiterals;

// Rethrowing is the only way to reach what(); a thrown value that is not a std::exception gives
// "Unknown error".
QString errorText(const std::exception_ptr &error) {
    if (!error) return u"Unknown error"_s;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {}
    return u"Unknown error"_s;
}

QCoro::Task<> logOperationFailure(QString name, std::exception_ptr error) {
    co_await appendCorlixClientLog(name + u" exception="_s + errorText(error) + u" stack="_s + stackTraceLine());
}

namespace {

QCoro::Task<> watchDetached(QString name, QCoro::Task<> task) {
    const Caught<void> outcome = co_await catching(std::move(task));
    if (!outcome) co_await logOperationFailure(name, outcome.error);
}

// After a failure, while the owner lives: the toast, then a fresh look at the tunnel.
QCoro::Task<> reportFailure(OperationHost &host, OwnerGuard alive, UserOperation operation, std::exception_ptr error) {
    co_await logOperationFailure(operation.name, error);
    // The owner is checked only after the log write, because it may have been destroyed while that
    // write was awaited.
    if (!alive) co_return;
    host.toast(operation.failurePrefix + errorText(error));
    // A failed refresh is logged under the name plus " refresh" and shows no second toast.
    const Caught<void> refreshed = co_await catching(host.refreshTunnelState());
    if (!refreshed) co_await logOperationFailure(operation.name + u" refresh"_s, refreshed.error);
}

}  // namespace

void startDetached(QString name, QCoro::Task<> task) {
    watchDetached(std::move(name), std::move(task));
}

QCoro::Task<> runUserOperation(OperationHost &host, QObject *owner, UserOperation operation, UserOperationBody body) {
    const OwnerGuard alive(owner);
    // The body is held by value in this frame, so the lambda and its captures outlive every
    // suspension of the task it returns.
    const Caught<void> outcome = co_await catching(body(alive));
    if (!outcome) co_await reportFailure(host, alive, operation, outcome.error);
    // Runs after a success and after a reported failure alike, and only while the owner lives.
    if (alive && operation.finished) operation.finished();
}

void startUserOperation(OperationHost &host, QObject *owner, UserOperation operation, UserOperationBody body) {
    startDetached(operation.name, runUserOperation(host, owner, operation, std::move(body)));
}

}  // namespace vantrel
