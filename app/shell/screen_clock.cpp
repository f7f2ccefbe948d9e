/*
 * The real clock: "now" comes from a QElapsedTimer started when the clock is built, sleeps go
 * through QCoro, and each one-shot timer is a heap QTimer owned by a QtScreenTimer.
 */
#include "app/shell/screen_clock.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

namespace vantrel {
namespace {

class QtScreenTimer final : public ScreenTimer {
public:
    QtScreenTimer(std::chrono::milliseconds delay, std::function<void()> fire) : _timer(new QTimer) {
        _timer->setSingleShot(true);
        // The timer has no parent; this wrapper alone owns it, and fire runs on timeout for as
        // long as the wrapper lives.
        QObject::connect(_timer, &QTimer::timeout, std::move(fire));
        _timer->start(delay);
    }
    // The owner may drop the timer from inside its own timeout: stop it now, delete it later.
    ~QtScreenTimer() override {
        _timer->stop();
        // The QTimer is deleted later, not at once, because this destructor can run inside that
        // timer's own timeout signal.
        _timer->deleteLater();
    }

private:
    QTimer *_timer;
};

class SystemScreenClock final : public ScreenClock {
public:
    SystemScreenClock() { _elapsed.start(); }

    // Time counts from this clock's construction, so each clock made by system() has its own zero.
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(_elapsed.elapsed()); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { co_await QCoro::sleepFor(duration); }
    std::unique_ptr<ScreenTimer> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override {
        return std::make_unique<QtScreenTimer>(delay, std::move(fire));
    }

private:
    QElapsedTimer _elapsed;
};

}  // namespace

std::shared_ptr<ScreenClock> ScreenClock::system() {
    // Each call builds a new, separate clock.
    return std::make_shared<SystemScreenClock>();
}

}  // namespace vantrel
