#include "service/linux/linux_task_process.h"

#include "platform/host/drive_map.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t files;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_init(&files);
    // The service blocks its stop signals for sigwait; the script starts with none blocked
    // and default handlers, and reads nothing from the service's standard input.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    ::posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::string option = "-Action";
    std::string actionText = action;
    std::vector<char *> argv{_nativeScript.data(), option.data(), actionText.data(), nullptr};
    const int error = ::posix_spawn(&_pid, _nativeScript.c_str(), &files, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&files);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        _pid = -1;
        return static_cast<unsigned long>(error);
    }
    _pidFd = static_cast<int>(::syscall(SYS_pidfd_open, _pid, 0));
    return std::nullopt;
}

std::optional<int> LinuxTaskProcess::reap(int flags) {
    if (_status) return _status;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(_pid, &status, flags);
    } while (result < 0 && errno == EINTR);
    if (result == _pid) _status = status;
    if (result < 0) _lost = true;  // reaped elsewhere: the exit code cannot be read
    return _status;
}

bool LinuxTaskProcess::finishedWithin(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!reap(WNOHANG) && !_lost) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (_pidFd >= 0) {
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
    if (!finishedWithin(timeoutMs)) return Wait{true, std::nullopt};
    if (!_status) return Wait{false, std::nullopt};
    return Wait{false, exitCodeOf(*_status)};
}

void LinuxTaskProcess::terminate() {
    ::kill(-_pid, SIGKILL);
    reap(0);
}

}  // namespace vantrel::service
