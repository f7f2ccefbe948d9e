#include "platform/detached_child.h"

#include <QProcess>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#endif

namespace vantrel {

#ifdef Q_OS_UNIX
namespace {

// Runs in the child between fork and exec, so only async-signal-safe calls. The
// descriptors are marked close-on-exec rather than closed: QProcess reports a failed exec
// through a pipe of its own that must stay open until then.
void closeOnExecAboveStandard(int limit) {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // Kernels before 5.11 know no CLOSE_RANGE_CLOEXEC.
    for (int fd = 3; fd < limit; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

int descriptorLimit() {
    constexpr rlim_t kFallback = 65536;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return int(kFallback);
    return int(std::min(limit.rlim_cur, rlim_t{1} << 20));
}

void signalGroup(qint64 leader, int signal) {
    if (leader > 0) ::kill(-pid_t(leader), signal);
}

}  // namespace

void prepareDetachedChild(QProcess &process) {
    const int limit = descriptorLimit();
    process.setChildProcessModifier([limit] {
        ::setpgid(0, 0);
        closeOnExecAboveStandard(limit);
    });
}

void endDetachedChild(QProcess &process, int waitMs) {
    const qint64 leader = process.processId();
    signalGroup(leader, SIGTERM);
    process.waitForFinished(waitMs);
    // Whatever the group still holds (a subshell forked on the way) goes too.
    signalGroup(leader, SIGKILL);
    process.waitForFinished(waitMs);
}
#else
// Windows hands a child only the handles marked inheritable, and Qt marks none but the
// standard ones it sets up.
void prepareDetachedChild(QProcess &) {}

void endDetachedChild(QProcess &process, int waitMs) {
    process.kill();
    process.waitForFinished(waitMs);
}
#endif

}  // namespace vantrel
