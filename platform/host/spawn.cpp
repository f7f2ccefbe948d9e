/*
 * Wraps posix_spawn. The attributes and file actions are built for one spawn and destroyed again,
 * and they set the child's signal mask, handlers, session, process group and standard streams from
 * SpawnOptions. The child inherits the caller's environment.
 */
#include "platform/host/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace vantrel::host {

int spawnProcess(const std::string &program, std::vector<std::string> arguments, pid_t &pid, const SpawnOptions &options) {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t files;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_init(&files);

    // The caller may block signals (the service waits for its stop signals with sigwait);
    // the child starts with none blocked and default handlers.
    sigset_t none, defaults;
    sigemptyset(&none);
    // The empty set becomes the child's starting mask, and this full set resets every signal's
    // handler to its default.
    sigfillset(&defaults);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.newSession) flags |= POSIX_SPAWN_SETSID;
    if (options.newProcessGroup) {
        ::posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    ::posix_spawnattr_setflags(&attributes, flags);

    ::posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.quietOutput) {
        for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) ::posix_spawn_file_actions_addopen(&files, fd, "/dev/null", O_WRONLY, 0);
    }

    std::vector<char *> argv;
    // argv points into the by-value copy of arguments, which outlives the posix_spawn call.
    for (std::string &argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int error = ::posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&files);
    ::posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself rather than setting errno, so it is passed
    // through unchanged.
    return error;
}

}  // namespace vantrel::host
