/*
 * Writes timestamped log lines for one instance, either to standard error or appended to a file
 * that is opened and closed again for every line.
 */
#include "dev_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

namespace vantrel::devstack {

void appendLine(const std::string &path, const std::string &line) {
    // O_APPEND puts each write at the current end of the file, so lines from other processes
    // sharing the path are not overwritten; a new file is readable only by its owner (0600).
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // A file that cannot be opened loses the line, and the caller is not told.
    if (fd < 0) return;
    const std::string text = line + "\n";
    // One write per line keeps lines of both instances whole.
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

DevLog::DevLog(std::string path, std::string instance, Clock clock)
    : _path(std::move(path)), _instance(std::move(instance)), _clock(std::move(clock)) {}

void DevLog::line(const std::string &text) {
    // The prefix is built before the lock is taken, so only the output itself is serialised
    // between threads.
    const std::string full = "[" + isoUtc(_clock()) + "] " + _instance + " " + text;
    std::lock_guard guard(_mutex);
    if (_path.empty())
        std::cerr << full << std::endl;
    else
        appendLine(_path, full);
}

}  // namespace vantrel::devstack
