#include "app/shell/shell_timer.h"

#include "app/shell/shell_context.h"

namespace vantrel {

ShellTimer::ShellTimer(ShellContext &context) : _context(context) {
    _context._timers.append(this);
}

ShellTimer::~ShellTimer() {
    _context._timers.removeOne(this);
}

void ShellTimer::start(std::chrono::milliseconds delay, std::function<void()> fire) {
    cancel();
    if (!_context.alive()) return;
    _timer = _context.environment.clock->singleShot(delay, [this, fire = std::move(fire)] {
        // Dropping the timer may drop this very callback: keep what is needed first.
        const std::function<void()> run = fire;
        _timer.reset();
        run();
    });
}

void ShellTimer::cancel() {
    _timer.reset();
}

}  // namespace vantrel
