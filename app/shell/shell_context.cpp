/*
 * Holds the shell's on-screen flag, and routes toasts and tunnel re-reads through it. dispose()
 * turns all three off together.
 */
#include "app/shell/shell_context.h"

namespace vantrel {

ShellContext::ShellContext(Session session_, AppEnvironment environment_)
    : session(std::move(session_)), environment(std::move(environment_)) {}

ShellContext::~ShellContext() = default;

void ShellContext::dispose() {
    _alive = false;
    // Each ShellTimer adds itself to this list when it is built. Cancelling only drops the running
    // timer; a timer leaves the list in its own destructor.
    for (ShellTimer *timer : _timers) timer->cancel();
    _toasts.stop();
}

void ShellContext::toast(const QString &text) {
    if (_alive) _toasts.show(text);
}

QCoro::Task<> ShellContext::refreshTunnelState() {
    if (!syncTunnelState) co_return;
    // The function is copied before the await, so it stays alive even if syncTunnelState is
    // replaced while the sync runs.
    const auto sync = syncTunnelState;
    co_await sync();
}

}  // namespace vantrel
