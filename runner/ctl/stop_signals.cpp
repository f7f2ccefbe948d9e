/*
 * Turns SIGINT and SIGTERM into the received() signal through a non-blocking pipe whose ends are
 * shared by every instance: the handler writes one byte, and a notifier on the read end picks it
 * up in the event loop.
 */
#include "runner/ctl/stop_signals.h"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace vantrel::ctl {
namespace {

int pipeEnds[2] = {-1, -1};

void onStop(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
}

}  // namespace

StopSignals::StopSignals() {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    _notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Reads until the pipe is empty, so several signals that arrive before the loop looks give
        // one received().
        while (::read(pipeEnds[0], &byte, 1) > 0) {}
        emit received();
    });
    // If pipe2 failed above, this point is never reached and both signals keep their default
    // handling.
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
}

StopSignals::~StopSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

}  // namespace vantrel::ctl
