#pragma once
// How the client runs its asynchronous work. Three layers, each built on the one before;
// every screen uses them from its first line, and no code writes its own copy.
//
// 1. Errors. `errorText(error)` is the text of any caught error (null-safe). `co_await
//    catching(task)` awaits a task and hands back its value or what it threw, so that the
//    caller can go on with co_await afterwards, which a catch block does not allow:
//
//        const Caught<ApiResult<Json>> answer = co_await catching(loadPlan(token));
//        if (!answer) co_await appendCorlixClientLog(u"plan exception="_s + errorText(answer.error));
//
// 2. Work started without waiting for it: `startDetached(name, task)`. Whatever the task
//    throws lands in the client log as "<name> exception=<error> stack=<trace>"; nothing
//    goes unseen. A task is never simply dropped.
//
// 3. An operation the user started (a tap, a menu item): `startUserOperation` from the
//    invokable, or `co_await runUserOperation` where a caller waits for it. The body gets
//    an `OwnerGuard` taken before its first wait and asks it after every co_await before it
//    touches its owner (the screen's state object), which may be gone by then:
//
//        void ContactsState::verifyPhone(QString code) {
//            startUserOperation(_context, this, {u"phone verify"_s, u"Ошибка: "_s, [this] { setBusy(false); }},
//                               [this, code](OwnerGuard alive) -> QCoro::Task<> {
//                                   const ApiResult<Json> answer = co_await _api.verifyPhoneConfirmation(_token, code, _phone);
//                                   if (!alive) co_return;
//                                   applyPhoneAnswer(answer);
//                               });
//        }
//
//    The frame catches everything the body throws. Then it logs "<name> exception=<error>
//    stack=<trace>" and, while the owner lives, shows prefix + error text as a toast and
//    re-reads the tunnel state through the host. `finished` runs last, whatever happened,
//    while the owner lives. The body's lambda (and its captures) stays alive until it ends.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace vantrel {

using namespace Qt::StringLiterals;

// -- 1. errors ------------------------------------------------------------------------------

// what() of a standard exception; "Unknown error" for anything else and for no error.
QString errorText(const std::exception_ptr &error);

// The outcome of `catching`: the value when the task completed, else the error it threw.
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

// Awaits `task` and never throws. An exception raised by the code that builds the task,
// before the task exists, is not caught: pass a coroutine's result, not a call that may throw.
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

// "<name> exception=<error> stack=<trace>" in the client log; the trace is where the error
// was caught, the nearest to the throw that C++ keeps.
QCoro::Task<> logOperationFailure(QString name, std::exception_ptr error);

// -- 2. work started without waiting ---------------------------------------------------------

// Lets `task` run on by itself; what it throws is logged under `name`.
void startDetached(QString name, QCoro::Task<> task);

// -- 3. user-started operations ---------------------------------------------------------------

// What a user-started operation needs of the shell. The shell's context implements it and
// outlives every owner that runs operations through it.
class OperationHost {
public:
    virtual ~OperationHost() = default;
    // A transient message at the bottom of the window.
    virtual void toast(const QString &text) = 0;
    // Reads the tunnel's state afresh, so the screens show the truth after a failure.
    virtual QCoro::Task<> refreshTunnelState() = 0;
};

// Whether the object that started an operation still exists.
class OwnerGuard {
public:
    explicit OwnerGuard(QObject *owner) : _owner(owner) {}

    bool alive() const { return !_owner.isNull(); }
    explicit operator bool() const { return alive(); }

private:
    QPointer<QObject> _owner;
};

struct UserOperation {
    QString name;                    // in the log line
    QString failurePrefix;           // the toast after a failure is prefix + error text
    std::function<void()> finished;  // optional; runs last while the owner lives
};

using UserOperationBody = std::function<QCoro::Task<>(OwnerGuard alive)>;

// Never throws.
QCoro::Task<> runUserOperation(OperationHost &host, QObject *owner, UserOperation operation, UserOperationBody body);
void startUserOperation(OperationHost &host, QObject *owner, UserOperation operation, UserOperationBody body);

}  // namespace vantrel
