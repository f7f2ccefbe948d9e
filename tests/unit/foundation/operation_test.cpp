// The operation frame: error texts, catching, detached tasks and user-started operations
// against a fake shell host.

#include "app/foundation/operation.h"
#include "app/foundation/async_event.h"
#include "app/foundation/client_log.h"
#include "tests/support/await.h"
#include "tests/support/temp_drive.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vantrel {
using namespace Qt::StringLiterals;

namespace {

using namespace std::chrono_literals;
using test::await;

// Records what the frame asks of the shell, in order, into a shared trace.
class FakeHost final : public OperationHost {
public:
    // Keeps a reference to the fixture's trace; the fixture declares trace before host, so the
    // trace is built first.
    explicit FakeHost(QStringList &trace) : _trace(trace) {}

    void toast(const QString &text) override { _trace << u"toast "_s + text; }
    // Records the request and completes without suspending.
    QCoro::Task<> refreshTunnelState() override {
        _trace << u"refresh"_s;
        co_return;
    }

private:
    QStringList &_trace;
};

class OperationTest : public ::testing::Test {
protected:
    // Creates the log directory so that logged failures land in the file and can be read back.
    OperationTest() { drive.makeDirectory(u"C:\\ProgramData\\Corlix"_s); }

    // Client log messages without the time stamp and the "UI " tag.
    QStringList logMessages() const {
        // Splits the log into lines and keeps the text after "] UI ", which drops the time stamp
        // and tag.
        QStringList messages;
        for (const QString &line : QString::fromUtf8(drive.readFile(kCorlixClientLogPath)).split(u'\n', Qt::SkipEmptyParts)) {
            messages << line.section(u"] UI "_s, 1);
        }
        return messages;
    }

    UserOperation operation() {
        // Any toast text gets the "Ошибка: " prefix, and the finisher records "finished", so the
        // trace shows toast, refresh and finish in order.
        return {u"phone verify"_s, u"Ошибка: "_s, [this] { trace << u"finished"_s; }};
    }

    test::TempDrive drive;
    QStringList trace;
    FakeHost host{trace};
    // Held on the heap so a test can destroy the owner while an operation is waiting.
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
};

// Runs the event loop until `done` holds; the deadline only keeps a broken build from hanging.
void runEventsUntil(const std::function<bool()> &done) {
    // Ten-second limit; the loop wakes at least every 10 ms to check done.
    const QDeadlineTimer deadline(10s);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The 1 ms sleep makes the value arrive after a real suspension instead of synchronously.
QCoro::Task<int> answerAfterAWait(int value) {
    co_await QCoro::sleepFor(1ms);
    co_return value;
}

// Rethrows after a suspension, so catching must capture an error raised after resumption.
QCoro::Task<int> throwAfterAWait(std::exception_ptr error) {
    co_await QCoro::sleepFor(1ms);
    std::rethrow_exception(error);
}

QCoro::Task<> finishWhenReleased(std::shared_ptr<AsyncEvent> release, bool *finished) {
    co_await release->wait();
    if (finished) *finished = true;
}

// Sets finished first, then throws, so the test can tell the body ran to the throw.
QCoro::Task<> throwWhenReleased(std::shared_ptr<AsyncEvent> release, bool *finished) {
    co_await finishWhenReleased(release, finished);
    throw std::runtime_error("server said no");
}

// A null pointer and a non-std exception (an int) both give "Unknown error"; a std::exception's
// message is returned, with UTF-8 text kept intact.
TEST(ErrorText, IsNullSafeAndNamesWhatItCanRead) {
    const std::pair<std::exception_ptr, QString> cases[] = {
        {nullptr, u"Unknown error"_s},
        {std::make_exception_ptr(std::runtime_error("Connection refused")), u"Connection refused"_s},
        {std::make_exception_ptr(std::runtime_error("Не удалось")), u"Не удалось"_s},
        {std::make_exception_ptr(42), u"Unknown error"_s},
    };
    for (const auto &[error, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(errorText(error), text);
    }
}

TEST(Catching, HandsBackTheValueOrTheErrorAfterWaits) {
    // Caught tests true when it holds a value; on failure value is empty and error holds the
    // exception.
    const Caught<int> value = await(catching(answerAfterAWait(7)));
    EXPECT_TRUE(value);
    EXPECT_EQ(value.value, 7);

    const Caught<int> failure = await(catching(throwAfterAWait(std::make_exception_ptr(std::logic_error("late")))));
    EXPECT_FALSE(failure);
    EXPECT_FALSE(failure.value.has_value());
    EXPECT_EQ(errorText(failure.error), u"late"_s);
}

TEST_F(OperationTest, ADetachedTaskThatThrowsIsLoggedUnderItsName) {
    const auto release = AsyncEvent::create();
    bool finished = false;
    // Both tasks are released by the same event; only the one that throws writes a log line, under
    // its own name.
    startDetached(u"route event"_s, throwWhenReleased(release, &finished));
    startDetached(u"quiet task"_s, finishWhenReleased(release, nullptr));
    EXPECT_TRUE(logMessages().isEmpty()) << "nothing is logged while the tasks run";

    release->set();
    // Waits until the throwing task has logged.
    runEventsUntil([&] { return !logMessages().isEmpty(); });

    ASSERT_TRUE(finished);
    const QStringList messages = logMessages();
    ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith(u"route event exception=server said no stack="_s)) << messages[0].toStdString();
}

TEST_F(OperationTest, ACompletedOperationOnlyFinishes) {
    // OwnerGuard tests true while the owner object still exists.
    await(runUserOperation(host, owner.get(), operation(), [this](OwnerGuard alive) -> QCoro::Task<> {
        co_await QCoro::sleepFor(1ms);
        if (alive) trace << u"applied"_s;
    }));

    // A body that completes gives its own effect and then the finisher, with no toast, no refresh
    // and no log line.
    EXPECT_EQ(trace, (QStringList{u"applied"_s, u"finished"_s}));
    EXPECT_TRUE(logMessages().isEmpty());
}

TEST_F(OperationTest, AThrowingBodyIsLoggedToastedAndTheTunnelReread) {
    for (const bool throwsBeforeAnyWait : {true, false}) {
        SCOPED_TRACE(throwsBeforeAnyWait ? "throws at once" : "throws after a wait");
        trace.clear();
        // Empties the log each pass, so exactly one message is expected per pass.
        drive.writeFile(kCorlixClientLogPath, {});

        await(runUserOperation(host, owner.get(), operation(), [throwsBeforeAnyWait](OwnerGuard) -> QCoro::Task<> {
            if (!throwsBeforeAnyWait) co_await QCoro::sleepFor(1ms);
            throw std::runtime_error("boom");
        }));

        // After a throw the order is toast, tunnel refresh, finisher, whether the body threw at
        // once or after a wait.
        EXPECT_EQ(trace, (QStringList{u"toast Ошибка: boom"_s, u"refresh"_s, u"finished"_s}));
        const QStringList messages = logMessages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(u"phone verify exception=boom stack="_s)) << messages[0].toStdString();
        // The text after "stack=" is not empty.
        EXPECT_GT(messages[0].size(), u"phone verify exception=boom stack="_s.size()) << "a trace follows";
    }
}

TEST_F(OperationTest, AnOwnerDestroyedMidOperationIsNeverTouchedAgain) {
    for (const bool throwsAfterwards : {false, true}) {
        SCOPED_TRACE(throwsAfterwards ? "the body throws after the wait" : "the body returns after the wait");
        trace.clear();
        // A fresh owner each pass, because the previous pass destroyed it.
        owner = std::make_unique<QObject>();
        const auto answer = AsyncEvent::create();
        bool sawOwnerGone = false;
        // The screen goes away while the operation waits for its answer.
        QTimer::singleShot(0, [&] {
            owner.reset();
            answer->set();
        });

        await(runUserOperation(host, owner.get(), operation(), [&, answer](OwnerGuard alive) -> QCoro::Task<> {
            co_await answer->wait();
            sawOwnerGone = !alive;
            if (throwsAfterwards) throw std::runtime_error("too late");
            if (alive) trace << u"applied"_s;
        }));

        EXPECT_TRUE(sawOwnerGone);
        // With the owner gone, neither toast, refresh, finisher nor body effect happens, even
        // after a throw.
        EXPECT_TRUE(trace.isEmpty()) << trace.join(u", "_s).toStdString();
    }
    // Only the throwing pass logs, so one message is expected across both passes.
    const QStringList messages = logMessages();
    ASSERT_EQ(messages.size(), 1) << "the failure is still logged";
    EXPECT_TRUE(messages[0].startsWith(u"phone verify exception=too late stack="_s));
}

}  // namespace
}  // namespace vantrel
