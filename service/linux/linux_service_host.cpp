#include "service/linux/linux_service_host.h"

#include "platform/host/drive_map.h"
#include "platform/host/service_record.h"
#include "service/linux/linux_task_process.h"
#include "service/protocol/service_log.h"
#include "service/protocol/task_run.h"

#include <cerrno>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::service {
namespace {

LogTime localTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return LogTime{static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1),
                   static_cast<unsigned>(local.tm_mday),        static_cast<unsigned>(local.tm_hour),
                   static_cast<unsigned>(local.tm_min),         static_cast<unsigned>(local.tm_sec),
                   static_cast<unsigned>(now.tv_nsec / 1000000)};
}

// On Windows a new log file inherits the directory's grants; where every local user may
// write to the directory, the app (running as that user) must be able to append as well.
void shareLikeDirectory(int fd, const std::string &directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0 && (info.st_mode & S_IWOTH)) ::fchmod(fd, 0666);
}

}  // namespace

void appendServiceLog(const std::string &message) {
    const std::string directory = host::nativePathOf(kServiceLogDirectory);
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    const std::string line = formatServiceLogLine(localTimeNow(), message);
    const std::string path = host::nativePathOf(kServiceLogPath);
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        shareLikeDirectory(fd, directory);
    } else if (errno == EEXIST) {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) return;
    // One write per line keeps lines of concurrent writers whole.
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string linuxTunnelState() {
    switch (host::serviceState(kTunnelServiceName)) {
    case host::ServiceState::NotInstalled:
        return "missing";
    case host::ServiceState::Stopped:
        return "stopped";
    case host::ServiceState::Running:
        return "running";
    }
    return "other";
}

LinuxServiceHost::LinuxServiceHost(std::string taskScriptPath) : _taskScriptPath(std::move(taskScriptPath)) {}

std::optional<std::string> LinuxServiceHost::serviceToken() {
    return readServiceToken(host::nativePathOf(kServiceTokenPath));
}

std::string LinuxServiceHost::tunnelState() {
    return linuxTunnelState();
}

int LinuxServiceHost::runTask(const std::string &action, int timeoutMs) {
    LinuxTaskProcess process(_taskScriptPath);
    return runTaskProcess(process, _taskScriptPath, action, timeoutMs, [this](const std::string &line) { log(line); });
}

void LinuxServiceHost::log(const std::string &message) {
    appendServiceLog(message);
}

}  // namespace vantrel::service
