/*
 * Runs the task script as a child in its own process group and waits for it with a deadline. start
 * spawns it and opens a process descriptor when the kernel offers one; wait polls that descriptor,
 * or sleeps in short steps, until reap collects the wait status; terminate kills the whole group
 * and reaps. The status is cached after the first successful reap, so later calls return it
 * without waiting again.
 */
#include "service/linux/linux_task_process.h"

#include "platform/host/drive_map.h"
#include "platform/host/spawn.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::service {
namespace {

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Killed by a signal: reported the way shells report it.
    return 128 + WTERMSIG(status);
}

}  // namespace

LinuxTaskProcess::LinuxTaskProcess(const std::string &scriptPath) : _nativeScript(host::nativePathOf(scriptPath)) {}

LinuxTaskProcess::~LinuxTaskProcess() {
    if (_pidFd >= 0) ::close(_pidFd);
}

bool LinuxTaskProcess::scriptIsFile() const {
    struct stat info {};
    return !_nativeScript.empty() && ::stat(_nativeScript.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::optional<unsigned long> LinuxTaskProcess::start(const std::string &action) {
    // Its own process group, so a time-out ends whatever the script started too.
    host::SpawnOptions options;
    options.newProcessGroup = true;
    const int error = host::spawnProcess(_nativeScript, {_nativeScript, "-Action", action}, _pid, options);
    if (error != 0) {
        _pid = -1;
        // Failure is signalled by returning the spawn error; success returns no value.
        return static_cast<unsigned long>(error);
    }
    // When pidfd_open fails this stays -1 and waiting falls back to sleeping.
    _pidFd = static_cast<int>(::syscall(SYS_pidfd_open, _pid, 0));
    return std::nullopt;
}

std::optional<int> LinuxTaskProcess::reap(int flags) {
    if (_status) return _status;
    int status = 0;
    pid_t result;
    do {
        // With WNOHANG a result of 0 means the child still runs and leaves the status unset.
        result = ::waitpid(_pid, &status, flags);
    } while (result < 0 && errno == EINTR);
    if (result == _pid) _status = status;
    if (result < 0) _lost = true;  // reaped elsewhere: the exit code cannot be read
    return _status;
}

bool LinuxTaskProcess::finishedWithin(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Stops when the child is reaped or can no longer be waited for; a zero timeout checks once.
    while (!reap(WNOHANG) && !_lost) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (_pidFd >= 0) {
            // The descriptor becomes readable when the child exits, so the poll wakes at once
            // instead of at the deadline.
            pollfd ready{_pidFd, POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left.count()));
        } else {
            // Kernels without process descriptors: look again shortly.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
    return true;
}

TaskProcess::Wait LinuxTaskProcess::wait(int timeoutMs) {
    // The time ran out while the child still ran.
    if (!finishedWithin(timeoutMs)) return Wait{true, std::nullopt};
    // Finished but reaped elsewhere, so there is no exit code to report.
    if (!_status) return Wait{false, std::nullopt};
    return Wait{false, exitCodeOf(*_status)};
}

void LinuxTaskProcess::terminate() {
    ::kill(-_pid, SIGKILL);
    // A blocking reap, so the killed script does not stay behind as a zombie.
    reap(0);
}

}  // namespace vantrel::service
