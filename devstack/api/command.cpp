/*
 * Runs a child through posix_spawnp with its three standard streams on pipes, then feeds its input
 * and collects both outputs in one poll loop before reaping it. The child's pipe ends are closed
 * in the parent right after spawning, so end-of-file on an output pipe means every holder of its
 * write end has closed it. Failures to create pipes or to spawn are reported in the result's err
 * text with exit code -1.
 */
#include "command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

namespace vantrel::devstack {
namespace {

// O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 file actions give the child
// its own copies on descriptors 0 to 2.
struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
};

// Resetting to -1 lets the poll loop skip closed descriptors and makes a second close harmless.
void closeFd(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Feeds input and drains both outputs together so no pipe fills up and stalls the child.
void exchange(Pipe &in, Pipe &out, Pipe &err, const std::string &input, CommandResult &result) {
    size_t fed = 0;
    // With nothing to feed, standard input is closed at once so the child reads end-of-file
    // instead of waiting.
    if (input.empty()) closeFd(in.write);
    // The loop runs until both outputs reach end-of-file or fail; poll waits with no timeout.
    while (out.read >= 0 || err.read >= 0) {
        pollfd fds[3];
        nfds_t count = 0;
        const auto add = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = {fd, events, 0};
        };
        add(out.read, POLLIN);
        add(err.read, POLLIN);
        add(in.write, POLLOUT);
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in.write) {
                // Writes may be partial; fed tracks the offset, and standard input is closed after
                // the last byte or on a write error.
                const ssize_t n = ::write(in.write, input.data() + fed, input.size() - fed);
                if (n > 0) fed += static_cast<size_t>(n);
                if (n < 0 || fed == input.size()) closeFd(in.write);
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            int &fd = fds[i].fd == out.read ? out.read : err.read;
            std::string &sink = fds[i].fd == out.read ? result.out : result.err;
            // A read of zero is end-of-file; an interrupted read is retried on the next round, and
            // any other error closes that output.
            if (n > 0)
                sink.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                closeFd(fd);
        }
    }
    // Closes standard input in case the child shut its outputs before taking all the input.
    closeFd(in.write);
}

}  // namespace

CommandResult runCommand(const std::vector<std::string> &arguments, const std::string &input) {
    CommandResult result;
    // An empty argument list starts nothing and returns exit code -1 with empty output.
    if (arguments.empty()) return result;
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) {
        result.err = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);

    std::vector<char *> argv;
    for (const auto &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // The server ignores SIGPIPE and blocks its stop signals; the child starts clean.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    sigaddset(&reset, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    closeFd(in.read);
    closeFd(out.write);
    closeFd(err.write);
    // posix_spawnp returns its error number instead of setting errno, so that value feeds
    // strerror.
    if (spawned != 0) {
        closeFd(in.write);
        closeFd(out.read);
        closeFd(err.read);
        result.err = arguments[0] + ": " + std::strerror(spawned);
        return result;
    }
    exchange(in, out, err, input, result);
    int status = 0;
    // Retries waitpid when a signal interrupts it; a child ended by a signal reports -1.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace vantrel::devstack
